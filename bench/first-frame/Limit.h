#pragma once

// The bare limit of an engine's open to first frame: what any player must do
// before it can show the title's first picture, and nothing else. The HLS
// playlist and its first segment are fetched over the same loopback HTTP
// from the same server as the engines', and the segment's bytes go, as they
// arrive, into the least pipeline that decodes them (appsrc ! tsdemux !
// h264parse ! avdec_h264 ! fakesink, the same FFmpeg decoder both engines
// use). The decoder splits a frame across threads by slices instead of
// decoding frames in parallel: frame threading holds back the first picture
// until a frame per thread has gone in (about 35 ms more for this title on
// 15 cores), which is a cost of that choice, not of decoding the frame. The
// time runs from the playlist's request (the pipeline is made while it is
// under way, as an engine makes its own after open) to the first decoded
// video frame leaving the decoder. No window, no upload, no drawing.

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <gst/gst.h>

#include <atomic>
#include <cstdio>
#include <memory>

namespace kivo::bench {

namespace limit {

// The first media line of a playlist, resolved against its URL; empty when
// there is none.
inline QUrl firstSegment(const QUrl &playlist, const QByteArray &text) {
    for (const QByteArray &line : text.split('\n')) {
        const QByteArray entry = line.trimmed();
        if (!entry.isEmpty() && !entry.startsWith('#'))
            return playlist.resolved(QUrl(QString::fromUtf8(entry)));
    }
    return {};
}

struct PipelineDeleter {
    void operator()(GstElement *pipeline) const {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
};
using Pipeline = std::unique_ptr<GstElement, PipelineDeleter>;

// The first error the pipeline posted, printed; whether there was one.
inline bool failed(GstElement *pipeline) {
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    if (!message)
        return false;
    GError *error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    std::fprintf(stderr, "first-frame limit: %s\n", error ? error->message : "pipeline error");
    if (error)
        g_error_free(error);
    gst_message_unref(message);
    return true;
}

} // namespace limit

// Playlist request to the first decoded frame, in ms; -1 on failure.
inline double limitFirstFrame(const QString &url) {
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return -1;
    QNetworkAccessManager manager; // a fresh connection, as each engine opens one
    std::atomic<qint64> frameNs{-1};
    bool fetchFailed = false;
    QElapsedTimer clock;
    clock.start();

    const QUrl playlistUrl(url);
    QNetworkReply *playlist = manager.get(QNetworkRequest(playlistUrl));
    limit::Pipeline pipeline(
        gst_parse_launch("appsrc name=source format=bytes ! tsdemux ! h264parse ! avdec_h264 thread-type=slice ! "
                         "fakesink name=sink sync=false async=false signal-handoffs=true",
                         nullptr));
    if (!pipeline)
        return -1;
    GstElement *source = gst_bin_get_by_name(GST_BIN(pipeline.get()), "source");
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink");
    using Handoff = void (*)(GstElement *, GstBuffer *, GstPad *, gpointer);
    const Handoff onFrame = [](GstElement *, GstBuffer *, GstPad *, gpointer data) {
        auto *state = static_cast<std::pair<std::atomic<qint64> *, QElapsedTimer *> *>(data);
        qint64 unset = -1;
        state->first->compare_exchange_strong(unset, state->second->nsecsElapsed());
    };
    std::pair<std::atomic<qint64> *, QElapsedTimer *> handoffState{&frameNs, &clock};
    g_signal_connect(sink, "handoff", G_CALLBACK(onFrame), &handoffState);
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);

    const auto push = [source](const QByteArray &bytes) {
        if (bytes.isEmpty())
            return;
        GstBuffer *buffer = gst_buffer_new_memdup(bytes.constData(), gsize(bytes.size()));
        GstFlowReturn flow = GST_FLOW_OK;
        g_signal_emit_by_name(source, "push-buffer", buffer, &flow);
        gst_buffer_unref(buffer);
    };
    QNetworkReply *segment = nullptr;
    QObject::connect(playlist, &QNetworkReply::finished, &manager, [&] {
        const QUrl first = limit::firstSegment(playlistUrl, playlist->readAll());
        if (playlist->error() != QNetworkReply::NoError || first.isEmpty()) {
            fetchFailed = true;
            return;
        }
        segment = manager.get(QNetworkRequest(first));
        QObject::connect(segment, &QNetworkReply::readyRead, &manager, [&] { push(segment->readAll()); });
        QObject::connect(segment, &QNetworkReply::finished, &manager, [&] {
            push(segment->readAll());
            if (segment->error() != QNetworkReply::NoError)
                fetchFailed = true;
            else {
                GstFlowReturn flow = GST_FLOW_OK;
                g_signal_emit_by_name(source, "end-of-stream", &flow);
            }
        });
    });

    const bool shown =
        QTest::qWaitFor([&] { return frameNs.load() >= 0 || fetchFailed || limit::failed(pipeline.get()); }, 20000);
    const qint64 ns = frameNs.load();
    g_signal_handlers_disconnect_by_data(sink, &handoffState);
    pipeline.reset();
    gst_object_unref(source);
    gst_object_unref(sink);
    QTest::qWait(50);
    if (!shown || ns < 0) {
        std::fprintf(stderr, "first-frame limit: no frame%s\n", fetchFailed ? " (the fetch failed)" : "");
        return -1;
    }
    return double(ns) / 1e6;
}

} // namespace kivo::bench
