#include "ui/CardFace.h"
#include "core/Log.h"

#include "ui/Icons.h"
#include "ui/Log.h"

#include <QBuffer>
#include <QCache>
#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QLinearGradient>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QSGRectangleNode>
#include <QSGRendererInterface>
#include <QTextLayout>
#include <QThreadPool>
#include <QVariantAnimation>
#include <QtConcurrent/QtConcurrentRun>
#include <QtConcurrent/qtconcurrenttask.h>

#include <cmath>
#include <functional>

namespace kivo::ui {
namespace {

constexpr qreal inset = 12;
constexpr int fadeMs = 180;

// The pictures of cards, as their bytes, by URL: each is fetched once while
// any card asks for it (later askers wait for the same answer) and then kept
// in memory for the cards that show it again. UI thread only.
class PosterStore {
public:
    using Done = std::function<void(const QByteArray &bytes, bool fromNetwork)>;

    static PosterStore &instance() {
        static PosterStore store;
        return store;
    }

    const QByteArray *kept(const QString &url) { return m_kept.object(url); }

    // Calls `done` (unless `owner` is gone by then) with the bytes, empty
    // when the request failed; without an owner, only keeps them. Failures
    // are logged by the network access.
    void fetch(QNetworkAccessManager &access, const QString &url, QObject *owner, Done done) {
        Pending &pending = m_waiting[url];
        if (owner)
            pending.waiting.append({QPointer<QObject>(owner), std::move(done)});
        if (pending.reply)
            return;
        QNetworkReply *reply = access.get(QNetworkRequest(QUrl(url)));
        pending.reply = reply;
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, url] {
            reply->deleteLater();
            const bool ok = reply->error() == QNetworkReply::NoError;
            const QByteArray bytes = ok ? reply->readAll() : QByteArray();
            const bool fromNetwork = !reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool();
            if (!bytes.isEmpty())
                m_kept.insert(url, new QByteArray(bytes), std::max<qsizetype>(1, bytes.size() / 1024));
            const Pending answered = m_waiting.take(url);
            for (const auto &[waiter, callback] : answered.waiting)
                if (waiter)
                    callback(bytes, fromNetwork);
        });
        // A network access that goes away with its engine takes its replies
        // along without a finished signal.
        QObject::connect(reply, &QObject::destroyed, [this, reply, url] {
            const auto found = m_waiting.constFind(url);
            if (found != m_waiting.cend() && found->reply == reply)
                m_waiting.erase(found);
        });
    }

private:
    PosterStore() : m_kept(keptKib) {}

    static constexpr int keptKib = 32 * 1024;
    QCache<QString, QByteArray> m_kept;
    struct Pending {
        QNetworkReply *reply = nullptr;
        QList<std::pair<QPointer<QObject>, Done>> waiting;
    };
    QHash<QString, Pending> m_waiting;
};

// Composing runs here, beside the image decoding of the views.
QThreadPool &composers() {
    static QThreadPool *pool = [] {
        auto *threads = new QThreadPool(qApp);
        threads->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        return threads;
    }();
    return *pool;
}

// Faces of posters that were composed lately, by what they show: a card
// that is built again, or reused by a view for a title it showed before,
// shows its face at once. UI thread only.
QCache<QString, ComposedFace> &keptFaces() {
    static QCache<QString, ComposedFace> faces(24 * 1024);
    return faces;
}

// The title laid out in `width`, wrapped at words (anywhere inside a word
// too long for a line), two lines at most, the last elided when the title
// goes on.
QStringList titleLines(const QString &title, const QFont &font, qreal width) {
    QStringList lines;
    if (title.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(title, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    constexpr int maxLines = 2;
    for (int n = 0; n < maxLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const bool more = n == maxLines - 1 && line.textStart() + line.textLength() < title.size();
        const QString text = title.mid(line.textStart(), more ? -1 : line.textLength());
        lines << (more ? QFontMetricsF(font).elidedText(text.simplified(), Qt::ElideRight, width) : text.trimmed());
    }
    layout.endLayout();
    return lines;
}

QColor badgeColour(catalog::badge::Tone tone, const CardFacePalette &palette) {
    switch (tone) {
    case catalog::badge::Tone::Accent:
        return palette.accent;
    case catalog::badge::Tone::Danger:
        return palette.danger;
    case catalog::badge::Tone::Neutral:
        break;
    }
    return palette.neutral;
}

// The badges from the top left corner, 6 apart, wrapping onto a new row
// where the next does not fit.
void drawBadges(QPainter &painter, const CardFaceContent &content, QStringList &shown) {
    QFont font = content.font;
    font.setPixelSize(11);
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    const QFontMetricsF metrics(font);
    const qreal right = content.size.width() - inset;
    constexpr qreal spacing = 6;
    qreal x = inset;
    qreal y = inset;
    qreal rowHeight = 0;
    painter.setFont(font);
    for (const catalog::CardBadge &badge : content.badges) {
        const qreal textWidth = std::ceil(metrics.horizontalAdvance(badge.text));
        const qreal textHeight = std::ceil(metrics.height());
        const QRectF chip(0, 0, textWidth + 14, textHeight + 6);
        if (x > inset && x + chip.width() > right) {
            x = inset;
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        const QRectF placed = chip.translated(x, y);
        painter.setPen(Qt::NoPen);
        painter.setBrush(badgeColour(badge.tone, content.palette));
        painter.drawRoundedRect(placed, 6, 6);
        painter.setPen(content.palette.text);
        painter.drawText(placed, Qt::AlignCenter, badge.text);
        shown << badge.text;
        x += chip.width() + spacing;
        rowHeight = std::max(rowHeight, chip.height());
    }
}

} // namespace

QImage decodePoster(const QByteArray &bytes, const QSize &pixels) {
    if (bytes.isEmpty() || pixels.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize natural = reader.size();
    if (natural.isValid() && !natural.isEmpty()) {
        // Cover: scaled so that both sides reach the box, then cropped.
        reader.setScaledSize(natural.scaled(pixels, Qt::KeepAspectRatioByExpanding));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.size() != pixels) {
        if (!natural.isValid())
            image = image.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QRect crop(QPoint((image.width() - pixels.width()) / 2, (image.height() - pixels.height()) / 2), pixels);
        image = image.copy(crop);
    }
    return image;
}

ComposedFace composeCardFace(const CardFaceContent &content, const QImage &poster) {
    ComposedFace face;
    const QSizeF size = content.size;
    const QSize pixels(int(std::ceil(size.width() * content.pixelRatio)),
                       int(std::ceil(size.height() * content.pixelRatio)));
    if (pixels.isEmpty())
        return face;
    const bool opaque = content.radius <= 0 && !poster.isNull() && !poster.hasAlphaChannel();
    face.image = QImage(pixels, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    face.image.fill(Qt::transparent);
    face.image.setDevicePixelRatio(content.pixelRatio);

    QPainter painter(&face.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF bounds(QPointF(0, 0), size);
    if (content.radius > 0) {
        QPainterPath corners;
        corners.addRoundedRect(bounds, content.radius, content.radius);
        painter.setClipPath(corners);
    }

    if (poster.isNull()) {
        painter.fillRect(bounds, content.palette.placeholder);
    } else {
        painter.drawImage(bounds, poster);
    }
    if (content.tvIcon && !content.iconFamily.isEmpty()) {
        QFont icon(content.iconFamily);
        icon.setPixelSize(36);
        QColor colour = content.palette.textMuted;
        colour.setAlphaF(colour.alphaF() * 0.6f);
        painter.setFont(icon);
        painter.setPen(colour);
        painter.drawText(bounds, Qt::AlignCenter, Icons::tv());
    }

    drawBadges(painter, content, face.badges);

    QFont titleFont = content.font;
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    QFont metaFont = content.font;
    metaFont.setPixelSize(12);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF metaMetrics(metaFont);
    const qreal width = size.width() - 2 * inset;
    face.titleLines = titleLines(content.title, titleFont, width);
    if (!content.metaLine.isEmpty())
        face.metaLine = metaMetrics.elidedText(content.metaLine, Qt::ElideRight, width);
    const qreal titleHeight = std::ceil(titleMetrics.height()) * qreal(std::max<qsizetype>(1, face.titleLines.size()));
    const qreal metaHeight = std::ceil(metaMetrics.height());
    const qreal captionHeight = titleHeight + (face.metaLine.isEmpty() ? 0 : 4 + metaHeight);

    const qreal shadeHeight = std::max(size.height() * 0.45, captionHeight + 36);
    QLinearGradient gradient(0, size.height() - shadeHeight, 0, size.height());
    gradient.setColorAt(0, content.palette.shadeClear);
    gradient.setColorAt(1, content.palette.shade);
    painter.fillRect(QRectF(0, size.height() - shadeHeight, size.width(), shadeHeight), gradient);

    qreal y = size.height() - inset - captionHeight;
    painter.setFont(titleFont);
    painter.setPen(content.palette.text);
    for (const QString &line : std::as_const(face.titleLines)) {
        painter.drawText(QPointF(inset, y + titleMetrics.ascent()), line);
        y += std::ceil(titleMetrics.height());
    }
    if (!face.metaLine.isEmpty()) {
        painter.setFont(metaFont);
        painter.setPen(content.palette.textMuted);
        painter.drawText(QPointF(inset, size.height() - inset - metaHeight + metaMetrics.ascent()), face.metaLine);
    }
    return face;
}

CardFace::CardFace(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

CardFace::~CardFace() = default;

void prefetchCardPictures(QQmlEngine &engine, const QStringList &urls) {
    PosterStore &store = PosterStore::instance();
    for (const QString &url : urls)
        if (!url.isEmpty() && !store.kept(url))
            store.fetch(*engine.networkAccessManager(), url, nullptr, {});
}

void CardFace::setSummary(const catalog::ContentSummaryItem &summary) {
    if (summary == m_summary)
        return;
    m_summary = summary;
    Q_EMIT summaryChanged();
    m_look = {};
    if (showKeptFace())
        return;
    // A reused card shows none of its earlier title while the new face is
    // composed: the bare box.
    ++m_generation;
    m_pending = QImage();
    m_faceChanged = true;
    update();
    scheduleSettle();
}

void CardFace::setRadius(qreal radius) {
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    scheduleSettle();
}

void CardFace::componentComplete() {
    QQuickItem::componentComplete();
    scheduleSettle();
}

void CardFace::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        scheduleSettle();
}

void CardFace::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange && value.window)
        scheduleSettle();
}

// Size, summary and window settle together, one turn of the event loop
// after the last change: a face is composed, and its picture fetched, once.
void CardFace::scheduleSettle() {
    if (m_settlePending || !isComponentComplete())
        return;
    m_settlePending = true;
    QMetaObject::invokeMethod(this, &CardFace::settle, Qt::QueuedConnection);
}

std::optional<CardFace::Look> CardFace::currentLook() const {
    const QSize pixels(int(std::ceil(width())), int(std::ceil(height())));
    if (!window() || pixels.isEmpty())
        return std::nullopt;
    const bool software = window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    return Look{m_summary, pixels, software ? 0 : m_radius, window()->effectiveDevicePixelRatio()};
}

QString CardFace::faceKey() const {
    QString badges;
    for (const catalog::CardBadge &badge : catalog::posterBadges(m_summary.summary()))
        badges += QString::number(int(badge.tone)) + badge.text + QLatin1Char('\n');
    return QStringLiteral("%1x%2@%3 r%4\n%5\n%6\n%7\n")
               .arg(m_look.pixels.width())
               .arg(m_look.pixels.height())
               .arg(m_look.pixelRatio)
               .arg(m_look.radius)
               .arg(m_summary.posterUrl(), m_summary.title(), m_summary.metaLine()) +
           badges;
}

bool CardFace::showKeptFace() {
    const std::optional<Look> look = currentLook();
    if (!look || m_summary.posterUrl().isEmpty())
        return false;
    m_look = *look;
    const ComposedFace *kept = keptFaces().object(faceKey());
    if (!kept) {
        m_look = {};
        return false;
    }
    ++m_generation;
    if (m_url != m_summary.posterUrl()) {
        m_url = m_summary.posterUrl();
        m_poster.clear();
    }
    show(*kept, Ready, false);
    return true;
}

void CardFace::settle() {
    m_settlePending = false;
    const std::optional<Look> look = currentLook();
    if (!look || *look == m_look)
        return;
    if (showKeptFace())
        return;
    m_look = *look;
    if (!m_paletteRead)
        readPalette();
    const QString url = m_summary.posterUrl();
    if (url != m_url) {
        m_url = url;
        m_poster.clear();
    }
    if (url.isEmpty()) {
        setStatus(Null);
        compose({}, false);
        return;
    }
    if (!m_poster.isEmpty()) {
        compose(m_poster, false);
        return;
    }
    PosterStore &store = PosterStore::instance();
    if (const QByteArray *kept = store.kept(url)) {
        m_poster = *kept;
        compose(m_poster, false);
        return;
    }
    QQmlEngine *engine = qmlEngine(this);
    if (!engine) {
        qCWarning(lcUi) << "A card face outside a QML engine cannot load its picture";
        setStatus(Error);
        compose({}, false);
        return;
    }
    setStatus(Loading);
    compose({}, false);
    if (m_fetching == url)
        return;
    m_fetching = url;
    store.fetch(*engine->networkAccessManager(), url, this, [this, url](const QByteArray &bytes, bool fromNetwork) {
        if (m_fetching == url)
            m_fetching.clear();
        if (url != m_url)
            return;
        if (bytes.isEmpty()) {
            setStatus(Error);
            compose({}, false);
            return;
        }
        m_poster = bytes;
        compose(m_poster, fromNetwork);
    });
}

// The theme's colours, read through the card's own QML context (whose
// imports know the Theme singleton), once per engine.
void CardFace::readPalette() {
    m_paletteRead = true;
    QQmlContext *context = qmlContext(this);
    if (!context)
        return;
    static QHash<const QQmlEngine *, CardFacePalette> palettes;
    const auto known = palettes.constFind(context->engine());
    if (known != palettes.cend()) {
        m_palette = *known;
        return;
    }
    QQmlExpression expression(context, nullptr, QStringLiteral("Theme"));
    const auto *theme = expression.evaluate().value<QObject *>();
    if (!theme) {
        qCWarning(lcUi) << "A card face found no Theme; it draws in its own colours";
        return;
    }
    const auto colour = [theme](const char *name) { return theme->property(name).value<QColor>(); };
    m_palette = {colour("text"),      colour("textMuted"), colour("imagePlaceholder"), colour("cardShadeClear"),
                 colour("cardShade"), colour("accent"),    colour("badgeDanger"),      colour("badgeNeutral")};
    palettes.insert(context->engine(), m_palette);
}

CardFaceContent CardFace::content() const {
    CardFaceContent content;
    content.title = m_summary.title();
    content.metaLine = m_summary.metaLine();
    content.badges = catalog::posterBadges(m_summary.summary());
    content.size = QSizeF(m_look.pixels);
    content.pixelRatio = m_look.pixelRatio;
    content.radius = m_look.radius;
    content.tvIcon = m_status == Null || m_status == Error;
    content.font = QGuiApplication::font();
    content.iconFamily = Icons::fontFamily();
    content.palette = m_palette;
    return content;
}

void CardFace::compose(const QByteArray &poster, bool fadeIn) {
    const quint64 generation = ++m_generation;
    const QSize pixels = (QSizeF(m_look.pixels) * m_look.pixelRatio).toSize();
    struct Result {
        ComposedFace face;
        bool failed = false;
    };
    // A face with its picture goes ahead of the faces still waiting for
    // theirs: the first pictures show while the rest of the row composes.
    const int priority = poster.isEmpty() ? 0 : 1;
    QFuture<Result> work = QtConcurrent::task([face = content(), poster, pixels] {
                               Result result;
                               CardFaceContent content = face;
                               QImage picture;
                               if (!poster.isEmpty()) {
                                   picture = decodePoster(poster, pixels);
                                   result.failed = picture.isNull();
                                   content.tvIcon = result.failed;
                               }
                               result.face = composeCardFace(content, picture);
                               return result;
                           })
                               .onThreadPool(composers())
                               .withPriority(priority)
                               .spawn();
    const bool withPicture = !poster.isEmpty();
    // The answer comes back through a watcher the face owns: a face that is
    // destroyed first takes its watcher with it, and the answer goes nowhere.
    // (A continuation with the face as its context asserts, and may crash,
    // when the face is gone before the work ends.)
    auto *watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, withPicture, fadeIn] {
        watcher->deleteLater();
        if (generation != m_generation)
            return;
        Result result = watcher->result();
        if (result.failed)
            qCWarning(lcUi).noquote() << "A card's picture could not be decoded:" << core::loggable(m_url);
        if (withPicture && !result.failed)
            keptFaces().insert(faceKey(), new ComposedFace(result.face),
                               std::max<int>(1, int(result.face.image.sizeInBytes() / 1024)));
        show(std::move(result.face), !withPicture ? m_status : result.failed ? Error : Ready, fadeIn && !result.failed);
    });
    watcher->setFuture(work);
}

void CardFace::show(ComposedFace face, Status status, bool fadeIn) {
    m_pending = face.image;
    m_faceChanged = true;
    const bool textsChanged =
        face.titleLines != m_shown.titleLines || face.metaLine != m_shown.metaLine || face.badges != m_shown.badges;
    m_shown = std::move(face);
    // The software scene graph shows a picture at once: a fade would blend
    // the whole card in every frame of it.
    const bool software = window() && window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    if (fadeIn && !software) {
        if (!m_fadeAnimation) {
            m_fadeAnimation = new QVariantAnimation(this);
            m_fadeAnimation->setStartValue(0.0);
            m_fadeAnimation->setEndValue(1.0);
            m_fadeAnimation->setDuration(fadeMs);
            connect(m_fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
                m_fade = value.toReal();
                update();
            });
            connect(m_fadeAnimation, &QVariantAnimation::finished, this, [this] {
                m_fade = 1;
                m_endFade = true;
                update();
            });
        }
        m_fadeAnimation->stop();
        m_startFade = true;
        m_fade = 0;
        m_fadeAnimation->start();
    } else if (m_fadeAnimation && m_fadeAnimation->state() == QAbstractAnimation::Running) {
        m_fadeAnimation->stop();
        m_fade = 1;
        m_endFade = true;
    }
    setStatus(status);
    update();
    if (textsChanged)
        Q_EMIT drawn();
}

void CardFace::setStatus(Status status) {
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

namespace {

// The face (or the bare box before the first one), with the next face as a
// child while that fades in over it.
struct FaceNodes {
    QSGImageNode *face = nullptr;
    QSGOpacityNode *fade = nullptr;
    QSGImageNode *next = nullptr;
};

// Gives an image node that owns its texture another one and frees the old:
// whether setTexture frees an owned texture itself differs between Qt
// versions, so the node owns nothing while the texture changes.
void replaceTexture(QSGImageNode &node, QSGTexture *texture) {
    QSGTexture *old = node.texture();
    node.setOwnsTexture(false);
    node.setTexture(texture);
    node.setOwnsTexture(true);
    if (old != texture)
        delete old;
}

QSGTexture *faceTexture(QQuickWindow &window, const QImage &image) {
    return window.createTextureFromImage(image, image.hasAlphaChannel() ? QQuickWindow::TextureHasAlphaChannel
                                                                        : QQuickWindow::CreateTextureOptions());
}

} // namespace

QSGNode *CardFace::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    QQuickWindow *win = window();
    // The software scene graph copies a face unfiltered (as a view's images
    // with smooth off): filtering costs it every frame the grid moves.
    const QSGTexture::Filtering filtering = win->rendererInterface()->graphicsApi() == QSGRendererInterface::Software
                                                ? QSGTexture::Nearest
                                                : QSGTexture::Linear;
    auto *face = static_cast<QSGImageNode *>(old);
    if (!face) {
        face = win->createImageNode();
        face->setOwnsTexture(true);
        face->setFiltering(filtering);
        m_faceChanged = true;
    }
    auto *fade = static_cast<QSGOpacityNode *>(face->firstChild());
    auto *next = fade ? static_cast<QSGImageNode *>(fade->firstChild()) : nullptr;
    // A fade that ends, or gives way to another face: its face stays.
    if (fade && (m_endFade || m_faceChanged)) {
        next->setOwnsTexture(false);
        replaceTexture(*face, next->texture());
        delete fade;
        fade = nullptr;
        next = nullptr;
    }
    m_endFade = false;
    if (m_faceChanged) {
        m_faceChanged = false;
        // Until the first face is composed: the bare box.
        QImage image = m_pending;
        if (image.isNull()) {
            image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
            image.fill(m_palette.placeholder);
        }
        if (m_startFade) {
            fade = new QSGOpacityNode;
            next = win->createImageNode();
            next->setOwnsTexture(true);
            next->setFiltering(filtering);
            next->setTexture(faceTexture(*win, image));
            fade->appendChildNode(next);
            face->appendChildNode(fade);
        } else {
            replaceTexture(*face, faceTexture(*win, image));
        }
        // The texture holds the picture now.
        m_pending = QImage();
    }
    m_startFade = false;
    const QRectF bounds = boundingRect();
    face->setRect(bounds);
    if (fade) {
        fade->setOpacity(m_fade);
        next->setRect(bounds);
    }
    return face;
}

} // namespace kivo::ui
