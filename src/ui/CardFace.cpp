/*
 * Turns a summary into a card's single picture. Changes of summary, size, radius, window or canvas
 * lead to scheduleSettle; settle compares the resulting Look with the last one used, then shows a
 * kept face or calls compose. compose gives a worker a copy of the content and passes the answer
 * to show, which fills m_frame for the next updatePaintNode. Starting a newer face advances
 * m_faces, so that a late answer is dropped. A caller without a poster sets m_status before
 * compose, because content() derives the TV icon from it.
 */
#include "ui/CardFace.h"

#include "core/Log.h"
#include "ui/CardFaceCache.h"
#include "ui/Icons.h"
#include "ui/Log.h"
#include "ui/PosterLoader.h"
#include "ui/PosterStore.h"

#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHash>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kivo::ui {

namespace {

constexpr int fadeMs = 180;

} // namespace

CardFace::CardFace(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

CardFace::~CardFace() = default;

void CardFace::setSummary(const catalog::ContentSummaryItem &summary) {
    if (summary == m_summary)
        return;
    m_summary = summary;
    Q_EMIT summaryChanged();
    // An empty look equals no result of currentLook. Without this reset, a change from A to B and
    // back to A before the settle would find A's look unchanged and leave the bare box.
    m_look = {};
    if (showKeptFace())
        return;
    // A reused card shows none of its earlier title while the new face is
    // composed: the bare box.
    m_faces.advance();
    m_frame.pending = QImage();
    m_frame.faceChanged = true;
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
    if (change == ItemSceneChange && value.window) {
        // The window is null when the item leaves a scene; there is then nothing to follow or
        // compose for until it enters another.
        m_canvas.follow(this, [this] { scheduleSettle(); });
        scheduleSettle();
    }
}

// Size, summary and window settle together, one turn of the event loop
// after the last change: a face is composed, and its picture fetched, once.
void CardFace::scheduleSettle() {
    // Calls made while QML is still setting the properties are dropped; componentComplete
    // schedules a settle once they are in.
    if (m_settlePending || !isComponentComplete())
        return;
    m_settlePending = true;
    QMetaObject::invokeMethod(this, &CardFace::settle, Qt::QueuedConnection);
}

std::optional<CardFace::Look> CardFace::currentLook() const {
    // These are the item's units rounded up, not yet multiplied by the pixel ratio: a width of
    // 180.2 gives 181, which the composer turns into 272 pixels at a ratio of 1.5.
    const QSize pixels(int(std::ceil(width())), int(std::ceil(height())));
    if (!window() || pixels.isEmpty())
        return std::nullopt;
    // Square corners let the composer make an opaque image, which the software scene graph copies
    // instead of blending. A change of radius also leaves the look equal there, so settle composes
    // nothing.
    const bool software = window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    return Look{m_summary, pixels, software ? 0 : m_radius, UiCanvas::pixelRatioAt(this)};
}

QString CardFace::faceKey() const { return cardFaceKey(m_summary, m_look.pixels, m_look.pixelRatio, m_look.radius); }

// Shows a face from the cache without a worker. Faces without a poster are not kept, so they are
// not looked up. m_look is set first because faceKey reads it, and emptied on a miss so that it
// does not stand for a face that was not shown.
bool CardFace::showKeptFace() {
    const std::optional<Look> look = currentLook();
    if (!look || m_summary.posterUrl().isEmpty())
        return false;
    m_look = *look;
    const ComposedFace *kept = keptCardFace(faceKey());
    if (!kept) {
        m_look = {};
        return false;
    }
    // A composing still under way would otherwise replace the kept face when it ends.
    m_faces.advance();
    if (m_url != m_summary.posterUrl()) {
        m_url = m_summary.posterUrl();
        m_poster.clear();
    }
    show(*kept, Ready, false);
    return true;
}

void CardFace::settle() {
    // Cleared first, so that a change made by a handler of the signals below can queue another
    // settle.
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
    // The same poster in a new look, such as another size: the encoded bytes are still here, so
    // they are decoded again for it without asking the store.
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
    if (store.retryIn(url) > std::chrono::milliseconds::zero()) {
        // Failed lately: the fallback box until the retry time.
        setStatus(Error);
        compose({}, false);
        retryLater();
        return;
    }
    // Loading keeps the TV icon off the box composed next; the texts show on it until the fetched
    // picture is composed.
    setStatus(Loading);
    compose({}, false);
    fetchPicture(*engine, url);
}

// Asks the store for the picture; a failure leaves the box with the TV icon
// and asks again at the store's retry time, keeping that box meanwhile.
void CardFace::fetchPicture(QQmlEngine &engine, const QString &url) {
    // A settle for a new size while the picture is on its way must not ask twice: the answer is
    // composed with the look of the time it arrives.
    if (m_fetching == url)
        return;
    m_fetching = url;
    PosterStore::instance().fetch(PosterLoader::of(engine), url, this,
                                  [this, url](const QByteArray &bytes, bool fromNetwork) {
                                      // The card may have gone from A to B meanwhile; an answer
                                      // for A must leave the mark of B's request in place.
                                      if (m_fetching == url)
                                          m_fetching.clear();
                                      if (url != m_url)
                                          return;
                                      if (bytes.isEmpty()) {
                                          // When a retry fails too, the box with the icon is
                                          // already there, so it is not composed again.
                                          if (m_status != Error) {
                                              setStatus(Error);
                                              compose({}, false);
                                          }
                                          retryLater();
                                          return;
                                      }
                                      m_poster = bytes;
                                      compose(m_poster, fromNetwork);
                                  });
}

void CardFace::retryLater() {
    // One timer at a time, however often a failure is reported.
    if (m_retryPending)
        return;
    m_retryPending = true;
    // Not sooner than a second: a request dropped with its loader has no
    // retry time of its own.
    const auto wait =
        std::max<std::chrono::milliseconds>(PosterStore::instance().retryIn(m_url), std::chrono::seconds(1));
    // On firing, the poster, the status and the bytes are checked again, as the card may have
    // changed while it waited. A retry time of 300 ms waits 1 s, one of 30 s waits 30 s.
    QTimer::singleShot(wait, this, [this, url = m_url] {
        m_retryPending = false;
        QQmlEngine *engine = qmlEngine(this);
        if (url == m_url && m_status == Error && m_poster.isEmpty() && engine)
            fetchPicture(*engine, url);
    });
}

// The theme's colours, read through the card's own QML context (whose
// imports know the Theme singleton), once per engine.
void CardFace::readPalette() {
    // Set before reading, so that a card without a context or a Theme does not try, and warn,
    // again at each later settle.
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
    // Filled by position: the order must stay that of the fields of CardFacePalette.
    m_palette = {colour("text"),      colour("textMuted"), colour("imagePlaceholder"), colour("cardShadeClear"),
                 colour("cardShade"), colour("accent"),    colour("badgeDanger"),      colour("badgeNeutral")};
    palettes.insert(context->engine(), m_palette);
}

// Gathers on the UI thread what the worker needs, by value, so that composing reads no member of
// the item. The size is in units, with the pixel ratio beside it.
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
    m_faces.advance();
    // Taken after the advance, so it stands for this composing; the next advance makes it false.
    const core::LiveGuard current(this, m_faces);
    QFuture<CardFaceResult> work = composeCardFaceLater(content(), poster);
    const bool withPicture = !poster.isEmpty();
    // The answer comes back through a watcher the face owns: a face that is
    // destroyed first takes its watcher with it, and the answer goes nowhere.
    // (A continuation with the face as its context asserts, and may crash,
    // when the face is gone before the work ends.)
    auto *watcher = new QFutureWatcher<CardFaceResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, current, withPicture, fadeIn] {
        watcher->deleteLater();
        if (!current)
            return;
        CardFaceResult result = watcher->result();
        if (result.failed)
            qCWarning(lcUi).noquote() << "A card's picture could not be decoded:" << core::loggable(m_url);
        // faceKey() still describes this face: m_summary and m_look change only along with an
        // advance of m_faces, and `current` has just ruled that out.
        if (withPicture && !result.failed)
            keepCardFace(faceKey(), result.face);
        // Without a picture the status stays what the caller set (Null, Loading or Error); with
        // one, the decoding decides it.
        show(std::move(result.face), !withPicture ? m_status : result.failed ? Error : Ready, fadeIn && !result.failed);
    });
    // Set after connecting, so that work which has already ended is still reported.
    watcher->setFuture(work);
}

void CardFace::show(ComposedFace face, Status status, bool fadeIn) {
    m_frame.pending = face.image;
    m_frame.faceChanged = true;
    // Compared before `face` is moved into m_shown, which would leave nothing to compare.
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
                m_frame.fade = value.toReal();
                update();
            });
            connect(m_fadeAnimation, &QVariantAnimation::finished, this, [this] {
                m_frame.fade = 1;
                m_frame.endFade = true;
                update();
            });
        }
        m_fadeAnimation->stop();
        m_frame.startFade = true;
        m_frame.fade = 0;
        m_fadeAnimation->start();
    } else if (m_fadeAnimation && m_fadeAnimation->state() == QAbstractAnimation::Running) {
        // stop() does not emit finished, so the end of the fade is put into m_frame by hand.
        m_fadeAnimation->stop();
        m_frame.fade = 1;
        m_frame.endFade = true;
    }
    // Comes after m_shown is replaced, so that a handler of statusChanged reads the new face's
    // pixels.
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
QSGNode *CardFace::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    // Qt calls this while the UI thread is blocked, so m_frame is shared with the scene graph
    // without a lock.
    return updateCardFaceNode(old, *window(), m_frame, m_palette.placeholder, boundingRect());
}

} // namespace kivo::ui
