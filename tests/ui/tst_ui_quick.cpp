// Qt Quick tests of the shared controls, in the toolkit set-up of the app,
// with the shared image cache in a temporary folder and a `Fixtures` object
// that makes titles and serves images over loopback HTTP, and an
// `AccessibleProbe` that reads what the accessibility layer tells.

#include "app/Application.h"
#include "catalog/state/ContentSummaryItem.h"
#include "playback/MediaServer.h"
#include "support/AccessibleProbe.h"
#include "ui/ImageCache.h"

#include <QColor>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

using namespace kivo;

class Fixtures : public QObject {
    Q_OBJECT
public:
    explicit Fixtures(const QString &imageFolder, QObject *parent = nullptr)
        : QObject(parent), m_folder(imageFolder), m_images(imageFolder, this) {
        saveImage(QStringLiteral("poster.png"));
        saveImage(QStringLiteral("again.png"));
    }

    // Makes a picture the image server serves from now on.
    Q_INVOKABLE void saveImage(const QString &name) const {
        QImage poster(40, 60, QImage::Format_RGB32);
        poster.fill(QColor(0x33, 0x66, 0x99));
        poster.save(m_folder + u'/' + name);
    }

    // A title from a map of its fields: id, title, kind ("live", "movie",
    // ...), posterUrl, wideImageUrl, year, rating, resolution, isPremium,
    // isAdult, and for live items home, away and matchTime (ISO text).
    Q_INVOKABLE kivo::catalog::ContentSummaryItem summary(const QVariantMap &fields) const {
        catalog::ContentSummary s;
        s.id = fields.value(QStringLiteral("id"), QStringLiteral("t1")).toString();
        s.title = fields.value(QStringLiteral("title"), QStringLiteral("Untitled")).toString();
        s.kind = catalog::parseMediaKind(fields.value(QStringLiteral("kind"), QStringLiteral("movie")).toString());
        auto text = [&fields](const char *key) -> std::optional<QString> {
            const QString name = QString::fromLatin1(key);
            return fields.contains(name) ? std::optional<QString>(fields.value(name).toString()) : std::nullopt;
        };
        s.posterUrl = text("posterUrl");
        s.wideImageUrl = text("wideImageUrl");
        s.year = text("year");
        s.rating = text("rating");
        s.resolution = text("resolution");
        s.isPremium = fields.value(QStringLiteral("isPremium")).toBool();
        s.isAdult = fields.value(QStringLiteral("isAdult")).toBool();
        if (s.kind == catalog::MediaKind::Live) {
            catalog::LiveMatchInfo match;
            match.homeTeamTitle = text("home");
            match.awayTeamTitle = text("away");
            if (fields.contains(QStringLiteral("matchTime")))
                match.matchTime =
                    QDateTime::fromString(fields.value(QStringLiteral("matchTime")).toString(), Qt::ISODate);
            s.match = match;
        }
        return catalog::ContentSummaryItem(std::move(s));
    }

    // A URL of the image server: "poster.png" and "again.png" exist,
    // anything else is 404.
    Q_INVOKABLE QString imageUrl(const QString &name) const { return m_images.url(name).toString(); }
    // The requests that reached the image server for one file.
    Q_INVOKABLE int imageRequests(const QString &path) const {
        const QString wanted = u'/' + path;
        return int(std::count_if(m_images.requests.cbegin(), m_images.requests.cend(),
                                 [&](const test::RecordedRequest &request) { return request.path == wanted; }));
    }

private:
    QString m_folder;
    test::MediaServer m_images;
};

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable() { app::initializeToolkit(); }
    void qmlEngineAvailable(QQmlEngine *engine) {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        ui::installImageCache(*engine, m_cache.filePath(QStringLiteral("images")));
        engine->rootContext()->setContextProperty(QStringLiteral("Fixtures"), new Fixtures(m_files.path(), engine));
        engine->rootContext()->setContextProperty(QStringLiteral("AccessibleProbe"), new test::AccessibleProbe(engine));
    }

private:
    QTemporaryDir m_cache;
    QTemporaryDir m_files;
};

QUICK_TEST_MAIN_WITH_SETUP(kivo_ui_quick, Setup)
#include "tst_ui_quick.moc"
