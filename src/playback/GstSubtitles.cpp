/*
 * Takes subtitle cues out of a GStreamer pipeline as text and draws them with a small Qt Quick
 * item. The sink turns each buffer into markup and a duration and calls its handler on the
 * streaming thread, while the overlay owns a timer and a QML item, so the caller has to carry a
 * cue over to the overlay's thread before show. From there show converts the markup, sets it on
 * the item and starts the timer that ends in clear. The item has no useful size or place until
 * layout has been given the picture's box.
 */
#include "playback/GstSubtitles.h"

#include "playback/Log.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>

#include <gst/gst.h>

#include <algorithm>

namespace kivo::playback::gstsubtitles {

namespace {

using CueHandler = std::function<void(const QString &, qint64)>;

// The bytes are copied into a QString while the buffer is mapped, so the handler may keep the text
// after the buffer is gone. A buffer that cannot be mapped gives no cue.
void onHandoff(GstElement *, GstBuffer *buffer, GstPad *, gpointer data) {
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    const QString markup = QString::fromUtf8(reinterpret_cast<const char *>(map.data), qsizetype(map.size));
    gst_buffer_unmap(buffer, &map);
    // GStreamer counts nanoseconds: 2500000000 becomes 2500 ms. An unset duration is the largest
    // 64-bit value, so it is tested before the division.
    const qint64 durationMs =
        GST_BUFFER_DURATION_IS_VALID(buffer) ? qint64(GST_BUFFER_DURATION(buffer) / GST_MSECOND) : -1;
    (*static_cast<CueHandler *>(data))(markup, durationMs);
}

// Items created from C++ may have no QML context of their own, so the search climbs the visual
// parents to the nearest one that has an engine.
QQmlEngine *qmlEngineAbove(QQuickItem *item) {
    for (QQuickItem *i = item; i; i = i->parentItem())
        if (QQmlEngine *engine = qmlEngine(i))
            return engine;
    return nullptr;
}

} // namespace

// The sink is returned with a floating reference, which the bin or playbin that receives it takes
// over. Null means that GStreamer could not make a fakesink.
GstElement *makeTextSink(std::function<void(const QString &, qint64)> onCue) {
    GstElement *sink = gst_element_factory_make("fakesink", "kivo-subtitles");
    if (!sink)
        return nullptr;
    // In time with the picture; a sink that waits for no preroll of its own
    // (a stream's subtitles may start long after its picture).
    g_object_set(sink, "signal-handoffs", TRUE, "sync", TRUE, "async", FALSE, nullptr);
    // The handler belongs to the signal connection, which deletes it when the sink goes.
    g_signal_connect_data(
        sink, "handoff", G_CALLBACK(onHandoff), new CueHandler(std::move(onCue)),
        [](gpointer data, GClosure *) { delete static_cast<CueHandler *>(data); }, GConnectFlags(0));
    return sink;
}

QString styledText(const QString &markup) {
    static const QRegularExpression tag(QStringLiteral("<(/?)([A-Za-z]+)[^>]*>"));
    QString out;
    qsizetype at = 0;
    for (auto it = tag.globalMatch(markup); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += markup.mid(at, match.capturedStart() - at);
        // The whole name is compared, in lower case: B is kept as b, while big is dropped. Only
        // the slash and the name are written back, so attributes vanish.
        const QString name = match.captured(2).toLower();
        if (name == QLatin1String("b") || name == QLatin1String("i") || name == QLatin1String("u"))
            out += QLatin1Char('<') + match.captured(1) + name + QLatin1Char('>');
        at = match.capturedEnd();
    }
    out += markup.mid(at);
    // Trimming comes first, so that blank lines at either end do not turn into breaks.
    return out.trimmed().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

SubtitleOverlay::SubtitleOverlay(QQuickItem *frame, QObject *parent) : QObject(parent) {
    m_hide.setSingleShot(true);
    connect(&m_hide, &QTimer::timeout, this, &SubtitleOverlay::clear);
    QQmlEngine *engine = qmlEngineAbove(frame);
    if (!engine) {
        qCWarning(lcGst) << "The subtitles have no QML engine to be drawn with";
        return;
    }
    QQmlComponent component(engine);
    // A cue stands on a dim box of its own size, readable on any picture.
    component.setData("import QtQuick\n"
                      "Item {\n"
                      "  property alias text: cue.text\n"
                      "  property alias font: cue.font\n"
                      "  visible: cue.text.length > 0\n"
                      "  Rectangle {\n"
                      "    color: \"#b3000000\"; radius: cue.font.pixelSize / 6\n"
                      "    x: cue.x + (cue.width - cue.contentWidth) / 2 - cue.font.pixelSize / 3\n"
                      "    y: cue.y + cue.height - cue.contentHeight - cue.font.pixelSize / 8\n"
                      "    width: cue.contentWidth + cue.font.pixelSize * 2 / 3\n"
                      "    height: cue.contentHeight + cue.font.pixelSize / 4\n"
                      "  }\n"
                      "  Text {\n"
                      "    id: cue; anchors.fill: parent; color: \"white\"; textFormat: Text.StyledText\n"
                      "    wrapMode: Text.WordWrap; horizontalAlignment: Text.AlignHCenter\n"
                      "    verticalAlignment: Text.AlignBottom\n"
                      "  }\n"
                      "}\n",
                      QUrl());
    QObject *created = component.create();
    m_text = qobject_cast<QQuickItem *>(created);
    if (!m_text) {
        delete created;
        qCWarning(lcGst).noquote() << "The subtitles could not be drawn:" << component.errorString();
        return;
    }
    // A visual parent does not own its child; this keeps the QML garbage collector from deleting
    // the item, which the destructor removes.
    QQmlEngine::setObjectOwnership(m_text, QQmlEngine::CppOwnership);
    m_text->setParentItem(frame);
    m_text->setZ(1);
}

SubtitleOverlay::~SubtitleOverlay() {
    if (m_text) {
        m_text->setParentItem(nullptr);
        m_text->deleteLater();
    }
}

void SubtitleOverlay::show(const QString &markup, qint64 durationMs) {
    if (!m_text)
        return;
    m_text->setProperty("text", styledText(markup));
    // At most a minute, so 90000 ms becomes 60000. Starting the timer again also drops the
    // previous cue's deadline; with no duration it has to be stopped, or it would hide this cue.
    if (durationMs > 0)
        m_hide.start(int(std::min<qint64>(durationMs, 60000)));
    else
        m_hide.stop();
}

void SubtitleOverlay::clear() {
    m_hide.stop();
    if (m_text)
        m_text->setProperty("text", QString());
}

void SubtitleOverlay::layout(const QRectF &picture) {
    if (!m_text || picture.isEmpty())
        return;
    // Inside the picture, a line's height above its bottom, about 1/18 of its
    // height per line.
    const qreal size = std::max<qreal>(12, picture.height() / 18);
    QFont font = m_text->property("font").value<QFont>();
    font.setPixelSize(int(size));
    m_text->setProperty("font", font);
    const qreal width = picture.width() * 0.9;
    m_text->setWidth(width);
    m_text->setHeight(picture.height() - size);
    m_text->setPosition(QPointF(picture.x() + (picture.width() - width) / 2, picture.y()));
}

QString SubtitleOverlay::shownText() const { return m_text ? m_text->property("text").toString() : QString(); }

} // namespace kivo::playback::gstsubtitles
