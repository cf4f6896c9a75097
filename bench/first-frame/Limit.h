#pragma once

// The bare limit of an engine's open to first frame: what any player must do
// before it can show the title's first picture, and nothing else. The least
// pipeline that decodes the stream is made and started (appsrc ! tsdemux !
// h264parse ! avdec_h264 ! fakesink, the same FFmpeg decoder both engines
// use); then the HLS playlist and its first segment are fetched over the
// same loopback HTTP from the same server as the engines', on a thread of
// its own, and the segment's bytes go into the pipeline as they arrive. The
// time runs from the start to the first decoded video frame leaving the
// decoder: no window, no upload, no drawing. The decoder splits a frame
// across threads by slices instead of decoding frames in parallel: frame
// threading holds the first picture back until a frame per thread has gone
// in (about 35 ms more for this title on 15 cores), a cost of that choice,
// not of decoding the frame.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gst/gst.h>

#include <atomic>
#include <cstdio>
#include <functional>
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

// Fetches the playlist, then its first segment, on a thread of its own (as
// each engine fetches on its own threads) with a fresh connection, handing
// the segment's bytes to `push` as they arrive and `finish` once they are
// all in. Sets `failed` when a request fails or nothing answers in 20 s.
inline QThread *startFetch(const QUrl &playlistUrl, std::function<void(const QByteArray &)> push,
                           std::function<void()> finish, std::atomic<bool> &failed) {
    return QThread::create([playlistUrl, push = std::move(push), finish = std::move(finish), &failed] {
        QNetworkAccessManager manager;
        manager.setProxy(QNetworkProxy::NoProxy);
        QEventLoop loop;
        QTimer::singleShot(20000, &loop, [&] {
            failed = true;
            loop.quit();
        });
        QNetworkReply *playlist = manager.get(QNetworkRequest(playlistUrl));
        QObject::connect(playlist, &QNetworkReply::finished, &loop, [&] {
            const QUrl first = limit::firstSegment(playlistUrl, playlist->readAll());
            if (playlist->error() != QNetworkReply::NoError || first.isEmpty()) {
                failed = true;
                loop.quit();
                return;
            }
            QNetworkReply *segment = manager.get(QNetworkRequest(first));
            QObject::connect(segment, &QNetworkReply::readyRead, &loop, [&push, segment] { push(segment->readAll()); });
            QObject::connect(segment, &QNetworkReply::finished, &loop, [&, segment] {
                push(segment->readAll());
                if (segment->error() != QNetworkReply::NoError)
                    failed = true;
                else
                    finish();
                loop.quit();
            });
        });
        loop.exec();
    });
}

} // namespace limit

// Playlist request to the first decoded frame, in ms; -1 on failure. It
// waits as the engines' rounds wait (QTest::qWaitFor), so the loopback
// server in this process answers it as it answers them.
inline double limitFirstFrame(const QString &url) {
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return -1;
    std::atomic<qint64> frameNs{-1};
    std::atomic<bool> fetchFailed{false};
    QElapsedTimer clock;
    clock.start();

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

    const std::unique_ptr<QThread> fetch(limit::startFetch(
        QUrl(url),
        [source](const QByteArray &bytes) {
            if (bytes.isEmpty())
                return;
            GstBuffer *buffer = gst_buffer_new_memdup(bytes.constData(), gsize(bytes.size()));
            GstFlowReturn flow = GST_FLOW_OK;
            g_signal_emit_by_name(source, "push-buffer", buffer, &flow);
            gst_buffer_unref(buffer);
        },
        [source] {
            GstFlowReturn flow = GST_FLOW_OK;
            g_signal_emit_by_name(source, "end-of-stream", &flow);
        },
        fetchFailed));
    fetch->start();

    const bool shown =
        QTest::qWaitFor([&] { return frameNs.load() >= 0 || fetchFailed || limit::failed(pipeline.get()); }, 20000);
    const qint64 ns = frameNs.load();
    // The rest of the segment comes in (the server is this thread's) before
    // the pipeline goes.
    (void)QTest::qWaitFor([&] { return fetch->isFinished(); }, 25000);
    fetch->wait();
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
