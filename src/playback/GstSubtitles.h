#pragma once

// The built-in engine's subtitles, drawn by the app: playbin3 hands each cue
// as text (Pango markup) to a sink of ours at its time, and the engine shows
// it over the picture for the cue's duration, white on a dim box as
// subtitles are drawn on any picture. Nothing depends on GStreamer's text
// renderer, which many systems lack.
//
// Private to the playback room.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

typedef struct _GstElement GstElement;
class QQuickItem;

namespace kivo::playback::gstsubtitles {

// A sink for playbin3's "text-sink": `onCue` gets each cue's markup and its
// duration in ms (-1: until the next), on a streaming thread.
GstElement *makeTextSink(std::function<void(const QString &markup, qint64 durationMs)> onCue);

// A cue's Pango markup as Qt's styled text: bold, italic and underline kept,
// line breaks as breaks, any other tag dropped (its text stays).
QString styledText(const QString &markup);

// The cue on screen, over the picture of `frame`.
class SubtitleOverlay : public QObject {
    Q_OBJECT
public:
    explicit SubtitleOverlay(QQuickItem *frame, QObject *parent = nullptr);
    ~SubtitleOverlay() override;

    void show(const QString &markup, qint64 durationMs);
    void clear();
    // The picture's box inside the frame: cues sit at its bottom.
    void layout(const QRectF &picture);
    QString shownText() const;

private:
    QPointer<QQuickItem> m_text;
    QTimer m_hide;
};

} // namespace kivo::playback::gstsubtitles
