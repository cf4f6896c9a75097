#include "playback/GstTracks.h"

#include <QHash>
#include <QXmlStreamReader>

#include <gst/gst.h>

#include <cstring>
#include <memory>
#include <utility>

namespace kivo::playback::gsttracks {

namespace {

// The attributes of an HLS tag line ("TYPE=AUDIO,NAME=\"A, B\""); quoted
// values keep their commas.
QHash<QString, QString> hlsAttributes(QStringView list) {
    QHash<QString, QString> attributes;
    qsizetype at = 0;
    while (at < list.size()) {
        const qsizetype equals = list.indexOf(QLatin1Char('='), at);
        if (equals < 0)
            break;
        const QString key = list.mid(at, equals - at).trimmed().toString().toUpper();
        qsizetype end = equals + 1;
        QString value;
        if (end < list.size() && list[end] == QLatin1Char('"')) {
            const qsizetype close = list.indexOf(QLatin1Char('"'), end + 1);
            const qsizetype stop = close < 0 ? list.size() : close;
            value = list.mid(end + 1, stop - end - 1).toString();
            end = stop + 1;
            const qsizetype comma = list.indexOf(QLatin1Char(','), end);
            end = comma < 0 ? list.size() : comma + 1;
        } else {
            const qsizetype comma = list.indexOf(QLatin1Char(','), end);
            const qsizetype stop = comma < 0 ? list.size() : comma;
            value = list.mid(end, stop - end).trimmed().toString();
            end = stop + 1;
        }
        attributes.insert(key, value);
        at = end;
    }
    return attributes;
}

QList<Rendition> readHls(const QString &playlist) {
    QList<Rendition> renditions;
    static const QLatin1String tag("#EXT-X-MEDIA:");
    const QStringList lines = playlist.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (!line.startsWith(tag))
            continue;
        const QHash<QString, QString> attributes = hlsAttributes(QStringView(line).mid(tag.size()));
        const QString type = attributes.value(QStringLiteral("TYPE")).toUpper();
        Rendition rendition;
        if (type == QLatin1String("AUDIO"))
            rendition.kind = TrackKind::Audio;
        else if (type == QLatin1String("SUBTITLES"))
            rendition.kind = TrackKind::Subtitle;
        else
            continue;
        rendition.language = attributes.value(QStringLiteral("LANGUAGE"));
        rendition.name = attributes.value(QStringLiteral("NAME"));
        rendition.isDefault = attributes.value(QStringLiteral("DEFAULT")).toUpper() == QLatin1String("YES");
        rendition.forced = attributes.value(QStringLiteral("FORCED")).toUpper() == QLatin1String("YES");
        const QString characteristics = attributes.value(QStringLiteral("CHARACTERISTICS"));
        rendition.hearingImpaired =
            characteristics.contains(QLatin1String("public.accessibility.describes-music-and-sound")) ||
            characteristics.contains(QLatin1String("public.accessibility.transcribes-spoken-dialog"));
        renditions << rendition;
    }
    return renditions;
}

// An adaptation set's kind from its content type, else its MIME type and
// codecs (its own or its first representation's).
std::optional<TrackKind> dashKind(const QString &contentType, const QString &mimeType, const QString &codecs) {
    if (contentType == QLatin1String("audio"))
        return TrackKind::Audio;
    if (contentType == QLatin1String("text"))
        return TrackKind::Subtitle;
    if (!contentType.isEmpty())
        return std::nullopt;
    if (mimeType.startsWith(QLatin1String("audio/")))
        return TrackKind::Audio;
    if (mimeType.startsWith(QLatin1String("text/")) || mimeType == QLatin1String("application/ttml+xml") ||
        (mimeType == QLatin1String("application/mp4") &&
         (codecs.startsWith(QLatin1String("stpp")) || codecs.startsWith(QLatin1String("wvtt")))))
        return TrackKind::Subtitle;
    return std::nullopt;
}

QList<Rendition> readDash(const QByteArray &manifest) {
    QList<Rendition> renditions;
    QXmlStreamReader xml(manifest);
    // The adaptation set being read, and what tells its kind.
    std::optional<Rendition> set;
    QString contentType;
    QString mimeType;
    QString codecs;
    bool inLabel = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            const QXmlStreamAttributes attributes = xml.attributes();
            if (name == QLatin1String("AdaptationSet")) {
                set = Rendition{};
                set->language = attributes.value(QLatin1String("lang")).toString();
                contentType = attributes.value(QLatin1String("contentType")).toString();
                mimeType = attributes.value(QLatin1String("mimeType")).toString();
                codecs = attributes.value(QLatin1String("codecs")).toString();
            } else if (set && name == QLatin1String("Representation")) {
                if (mimeType.isEmpty())
                    mimeType = attributes.value(QLatin1String("mimeType")).toString();
                if (codecs.isEmpty())
                    codecs = attributes.value(QLatin1String("codecs")).toString();
            } else if (set && name == QLatin1String("Label")) {
                inLabel = set->name.isEmpty();
            } else if (set && name == QLatin1String("Role")) {
                const QStringView value = attributes.value(QLatin1String("value"));
                set->forced = set->forced || value == QLatin1String("forced-subtitle");
                set->commentary = set->commentary || value == QLatin1String("commentary");
                set->hearingImpaired = set->hearingImpaired || value == QLatin1String("caption");
                set->isDefault = set->isDefault || value == QLatin1String("main");
            } else if (set && name == QLatin1String("Accessibility")) {
                // Audio purpose 2: for the hard of hearing.
                if (attributes.value(QLatin1String("schemeIdUri")) ==
                        QLatin1String("urn:tva:metadata:cs:AudioPurposeCS:2007") &&
                    attributes.value(QLatin1String("value")) == QLatin1String("2"))
                    set->hearingImpaired = true;
            }
        } else if (token == QXmlStreamReader::Characters && inLabel && set) {
            set->name += xml.text().toString().trimmed();
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("Label")) {
                inLabel = false;
            } else if (xml.name() == QLatin1String("AdaptationSet") && set) {
                if (const auto kind = dashKind(contentType, mimeType, codecs)) {
                    set->kind = *kind;
                    renditions << *set;
                }
                set.reset();
            }
        }
    }
    return renditions;
}

bool languagesAgree(const QString &a, const QString &b) { return a.isEmpty() || b.isEmpty() || sameLanguage(a, b); }

// Lays the manifest's renditions of `kind` over the tracks of that kind when
// both list as many and every pair's languages agree.
void layOver(QList<MediaTrack> &tracks, const QList<Rendition> &renditions, TrackKind kind) {
    QList<qsizetype> ofKind;
    for (qsizetype i = 0; i < tracks.size(); ++i)
        if (tracks[i].kind == kind)
            ofKind << i;
    QList<Rendition> described;
    for (const Rendition &rendition : renditions)
        if (rendition.kind == kind)
            described << rendition;
    if (described.size() != ofKind.size())
        return;
    for (qsizetype i = 0; i < described.size(); ++i)
        if (!languagesAgree(tracks[ofKind[i]].language, described[i].language))
            return;
    for (qsizetype i = 0; i < described.size(); ++i) {
        MediaTrack &track = tracks[ofKind[i]];
        const Rendition &rendition = described[i];
        if (track.language.isEmpty())
            track.language = rendition.language;
        if (!rendition.name.isEmpty())
            track.name = rendition.name;
        track.forced = track.forced || rendition.forced;
        track.hearingImpaired = track.hearingImpaired || rendition.hearingImpaired;
        track.commentary = track.commentary || rendition.commentary;
        track.isDefault = track.isDefault || rendition.isDefault;
    }
}

// The kinds a track's name tells.
void kindsFromName(MediaTrack &track) {
    track.forced = track.forced || track.name.contains(QLatin1String("forced"), Qt::CaseInsensitive);
    track.commentary = track.commentary || track.name.contains(QLatin1String("commentary"), Qt::CaseInsensitive);
    track.hearingImpaired = track.hearingImpaired || track.name.contains(QLatin1String("SDH"));
}

// The manifest on its way into an adaptive demuxer, kept until its end.
using ManifestHandler = std::function<void(const QByteArray &)>;
struct ManifestProbe {
    std::shared_ptr<ManifestHandler> onManifest;
    QByteArray bytes;
};
constexpr qsizetype kMaxManifestBytes = 4 * 1024 * 1024;

GstPadProbeReturn onManifestData(GstPad *, GstPadProbeInfo *info, gpointer data) {
    auto *probe = static_cast<ManifestProbe *>(data);
    if (GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info); buffer && (info->type & GST_PAD_PROBE_TYPE_BUFFER)) {
        GstMapInfo map;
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
    return GST_PAD_PROBE_REMOVE;
}

// Every element playbin makes: an adaptive demuxer gets the manifest probe.
void onElementSetup(GstElement *, GstElement *element, gpointer data) {
    const gchar *klass = gst_element_get_metadata(element, GST_ELEMENT_METADATA_KLASS);
    if (!klass || !strstr(klass, "Demuxer") || !strstr(klass, "Adaptive"))
        return;
    GstPad *pad = gst_element_get_static_pad(element, "sink");
    if (!pad)
        return;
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

QList<Rendition> readManifest(const QByteArray &manifest) {
    const QByteArray head = manifest.left(1024).trimmed();
    if (head.startsWith("#EXTM3U"))
        return readHls(QString::fromUtf8(manifest));
    if (head.contains("<MPD") || (head.startsWith("<?xml") && manifest.contains("<MPD")))
        return readDash(manifest);
    return {};
}

void readTags(const GstTagList *tags, MediaTrack &track) {
    if (!tags)
        return;
    gchar *value = nullptr;
    if (gst_tag_list_get_string(tags, GST_TAG_LANGUAGE_CODE, &value) && value)
        track.language = QString::fromUtf8(value);
    g_free(std::exchange(value, nullptr));
    if (gst_tag_list_get_string(tags, GST_TAG_TITLE, &value) && value)
        track.name = QString::fromUtf8(value);
    g_free(value);
}

Collection readCollection(GstStreamCollection *collection, const QList<Rendition> &renditions) {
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
    layOver(read.tracks, renditions, TrackKind::Audio);
    layOver(read.tracks, renditions, TrackKind::Subtitle);
    for (MediaTrack &track : read.tracks)
        kindsFromName(track);
    return read;
}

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
