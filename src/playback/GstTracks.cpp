/*
 * Tells which audio and subtitle tracks a GStreamer stream offers and which streams a choice
 * keeps. A signal handler on playbin puts a probe on the sink pad of each adaptive demuxer; the
 * probe copies the manifest as it flows past and hands it over at the end of the stream. The
 * caller passes the tracks declared there to readCollection, which joins them with the pipeline's
 * own streams. No selection is remembered here: the caller keeps the list of selected ids and
 * passes it in.
 */
#include "playback/GstTracks.h"

#include "playback/ManifestTracks.h"

#include <gst/gst.h>

#include <cstring>
#include <memory>
#include <utility>

namespace kivo::playback::gsttracks {

namespace {

// The manifest on its way into an adaptive demuxer, kept until its end.
using ManifestHandler = std::function<void(const QByteArray &)>;
struct ManifestProbe {
    std::shared_ptr<ManifestHandler> onManifest;
    QByteArray bytes;
};
constexpr qsizetype kMaxManifestBytes = 4 * 1024 * 1024;

GstPadProbeReturn onManifestData(GstPad *, GstPadProbeInfo *info, gpointer data) {
    auto *probe = static_cast<ManifestProbe *>(data);
    // The macro merely casts the probe's data, so the type bit has to confirm that it is a buffer
    // and not an event.
    if (GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info); buffer && (info->type & GST_PAD_PROBE_TYPE_BUFFER)) {
        GstMapInfo map;
        // The size is tested before the append, so the copy may pass the limit by part of one
        // buffer; later buffers are skipped. The demuxer still gets all of them.
        if (probe->bytes.size() < kMaxManifestBytes && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            probe->bytes.append(reinterpret_cast<const char *>(map.data), qsizetype(map.size));
            gst_buffer_unmap(buffer, &map);
        }
        return GST_PAD_PROBE_OK;
    }
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_EOS)
        return GST_PAD_PROBE_OK;
    (*probe->onManifest)(std::exchange(probe->bytes, {}));
    // Removing the probe also runs its destroy function, which deletes the ManifestProbe, so
    // nothing may use it after this.
    return GST_PAD_PROBE_REMOVE;
}

// Every element playbin makes: an adaptive demuxer gets the manifest probe.
void onElementSetup(GstElement *, GstElement *element, gpointer data) {
    const gchar *klass = gst_element_get_metadata(element, GST_ELEMENT_METADATA_KLASS);
    // Both words must occur in the element's class, in whatever order, as in
    // Codec/Demuxer/Adaptive.
    if (!klass || !strstr(klass, "Demuxer") || !strstr(klass, "Adaptive"))
        return;
    GstPad *pad = gst_element_get_static_pad(element, "sink");
    if (!pad)
        return;
    // Each demuxer collects into its own bytes but shares the one handler, which therefore
    // outlives the signal connection if a probe is still in place.
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      onManifestData, new ManifestProbe{*static_cast<std::shared_ptr<ManifestHandler> *>(data), {}},
                      [](gpointer probe) { delete static_cast<ManifestProbe *>(probe); });
    gst_object_unref(pad);
}

} // namespace

void watchManifests(GstElement *playbin, std::function<void(const QByteArray &)> onManifest) {
    g_signal_connect_data(
        playbin, "element-setup", G_CALLBACK(onElementSetup),
        new std::shared_ptr<ManifestHandler>(std::make_shared<ManifestHandler>(std::move(onManifest))),
        [](gpointer data, GClosure *) { delete static_cast<std::shared_ptr<ManifestHandler> *>(data); },
        GConnectFlags(0));
}

void readTags(const GstTagList *tags, MediaTrack &track) {
    if (!tags)
        return;
    gchar *value = nullptr;
    if (gst_tag_list_get_string(tags, GST_TAG_LANGUAGE_CODE, &value) && value)
        track.language = QString::fromUtf8(value);
    // The tag list returns a copy that has to be freed. The pointer is reset so that a missing
    // title does not free the language a second time.
    g_free(std::exchange(value, nullptr));
    if (gst_tag_list_get_string(tags, GST_TAG_TITLE, &value) && value)
        track.name = QString::fromUtf8(value);
    g_free(value);
}

// A null collection reads as empty. Each stream is listed, video too, because selectionWith needs
// them; audio and text ones also become tracks.
Collection readCollection(GstStreamCollection *collection, const QList<MediaTrack> &declared) {
    Collection read;
    const guint size = collection ? gst_stream_collection_get_size(collection) : 0;
    for (guint i = 0; i < size; ++i) {
        GstStream *stream = gst_stream_collection_get_stream(collection, i);
        const GstStreamType type = gst_stream_get_stream_type(stream);
        const QString id = QString::fromUtf8(gst_stream_get_stream_id(stream));
        read.streams << Stream{id, int(type)};
        if (!(type & (GST_STREAM_TYPE_AUDIO | GST_STREAM_TYPE_TEXT)))
            continue;
        MediaTrack track;
        track.id = id;
        track.kind = (type & GST_STREAM_TYPE_AUDIO) ? TrackKind::Audio : TrackKind::Subtitle;
        // Unlike the stream, which the collection keeps, the tags come with a reference of their
        // own to release.
        GstTagList *tags = gst_stream_get_tags(stream);
        readTags(tags, track);
        if (tags)
            gst_tag_list_unref(tags);
        // The demuxer's default audio; a subtitle is a default only where the
        // manifest says so (demuxers flag one of them whatever it says).
        track.isDefault =
            track.kind == TrackKind::Audio && (gst_stream_get_stream_flags(stream) & GST_STREAM_FLAG_SELECT) != 0;
        read.tracks << track;
    }
    read.tracks = withDeclaredTracksInOrder(std::move(read.tracks), declared);
    for (MediaTrack &track : read.tracks)
        track = withKindsFromName(std::move(track));
    return read;
}

// With streams v, a1, a2, t and v, a1, t selected, choosing audio a2 gives v, a2, t; choosing no
// audio gives v, t. The result follows the collection's order, and selected ids that it no longer
// holds fall out.
QStringList selectionWith(const QList<Stream> &streams, const QStringList &selected, TrackKind kind,
                          const std::optional<QString> &trackId) {
    const int kindType = kind == TrackKind::Audio ? GST_STREAM_TYPE_AUDIO : GST_STREAM_TYPE_TEXT;
    QStringList wanted;
    for (const Stream &stream : streams) {
        const bool ofKind = (stream.type & kindType) != 0;
        if (ofKind ? trackId && stream.id == *trackId : selected.contains(stream.id))
            wanted << stream.id;
    }
    return wanted;
}

QList<MediaTrack> markSelected(QList<MediaTrack> tracks, const QStringList &selected) {
    for (MediaTrack &track : tracks)
        track.selected = selected.contains(track.id);
    return tracks;
}

} // namespace kivo::playback::gsttracks
