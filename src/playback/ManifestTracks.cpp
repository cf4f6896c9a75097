/*
 * Reads the audio and subtitle tracks a streaming manifest declares and uses them to complete the
 * tracks an engine reports. readManifestTracks looks at the text itself to choose between the HLS
 * and DASH readers, which both return tracks in manifest order. That list then goes into one of
 * two merges: withDeclaredTracks pairs tracks one by one, while withDeclaredTracksInOrder takes a
 * whole kind by position or leaves it alone. Nothing is kept between calls, and text that is
 * neither format yields an empty list.
 */
#include "playback/ManifestTracks.h"

#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

namespace kivo::playback {
namespace {

// The attributes of an HLS tag ("KEY=VALUE,KEY="quoted, with commas"").
QHash<QByteArray, QString> hlsAttributes(QByteArrayView list) {
    // TYPE=AUDIO,NAME="English, stereo" gives two entries, since a comma inside quotes does not
    // end a value. Keys are stored in upper case, and a repeated key keeps its last value.
    QHash<QByteArray, QString> attributes;
    qsizetype i = 0;
    while (i < list.size()) {
        const qsizetype equals = list.indexOf('=', i);
        if (equals < 0)
            break;
        const QByteArray key = list.sliced(i, equals - i).trimmed().toByteArray().toUpper();
        qsizetype end = equals + 1;
        QByteArrayView value;
        if (end < list.size() && list[end] == '"') {
            const qsizetype close = list.indexOf('"', end + 1);
            if (close < 0)
                break; // an unclosed quote: the rest is not an attribute list
            value = list.sliced(end + 1, close - end - 1);
            // Searching from the closing quote skips commas inside the value. For the last
            // attribute this is -1, which ends the loop after the value is stored.
            end = list.indexOf(',', close);
        } else {
            const qsizetype comma = list.indexOf(',', end);
            value = list.sliced(end, (comma < 0 ? list.size() : comma) - end);
            end = comma;
        }
        attributes.insert(key, QString::fromUtf8(value).trimmed());
        if (end < 0)
            break;
        i = end + 1;
    }
    return attributes;
}

// An absent attribute arrives as an empty string and so counts as no.
bool yes(const QString &value) { return value.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0; }

QList<MediaTrack> readHls(const QByteArray &text, StreamsPer streams) {
    QList<MediaTrack> declared;
    QSet<QString> uris;
    // The split list lives as long as the loop, so the views into its lines stay valid. Trimming
    // also removes the carriage return of CRLF files.
    for (QByteArrayView line : text.split('\n')) {
        line = line.trimmed();
        constexpr QByteArrayView tag("#EXT-X-MEDIA:");
        if (!line.startsWith(tag))
            continue;
        const QHash<QByteArray, QString> a = hlsAttributes(line.sliced(tag.size()));
        const QString type = a.value("TYPE").toUpper();
        MediaTrack track;
        if (type == QLatin1String("AUDIO"))
            track.kind = TrackKind::Audio;
        else if (type == QLatin1String("SUBTITLES"))
            track.kind = TrackKind::Subtitle;
        else
            continue; // video renditions and closed captions are no tracks of their own
        // The same rendition in several groups (one per bandwidth) is one
        // playlist.
        const QString uri = a.value("URI");
        // A rendition without a URI has no playlist to compare, so it is always kept. When streams
        // are not counted per playlist, repeated URIs stay as separate tracks.
        if (streams == StreamsPer::Playlist && !uri.isEmpty()) {
            if (uris.contains(uri))
                continue;
            uris.insert(uri);
        }
        track.language = a.value("LANGUAGE");
        track.name = a.value("NAME");
        track.isDefault = yes(a.value("DEFAULT"));
        track.forced = yes(a.value("FORCED"));
        // Subtitles for the hearing impaired describe music and sound; plain
        // ones may say they transcribe the dialogue, and nothing more.
        const QString characteristics = a.value("CHARACTERISTICS");
        track.hearingImpaired =
            characteristics.contains(QLatin1String("public.accessibility.describes-music-and-sound"));
        declared << track;
    }
    return declared;
}

// An adaptation set's kind from its content type, else its MIME type and
// codecs (its own or its first representation's).
std::optional<TrackKind> dashKind(const QString &contentType, const QString &mimeType, const QString &codecs) {
    if (contentType == QLatin1String("audio"))
        return TrackKind::Audio;
    if (contentType == QLatin1String("text"))
        return TrackKind::Subtitle;
    // A stated content type settles the matter: "video" ends here, and the MIME type is not
    // consulted.
    if (!contentType.isEmpty())
        return std::nullopt;
    if (mimeType.startsWith(QLatin1String("audio/")))
        return TrackKind::Audio;
    if (mimeType.startsWith(QLatin1String("text/")) || mimeType == QLatin1String("application/ttml+xml"))
        return TrackKind::Subtitle;
    // An MP4 wrapper does not tell what it holds, so the codec decides. Only the prefix is
    // compared because a profile may follow, as in "stpp.ttml.im1t".
    if ((mimeType.isEmpty() || mimeType == QLatin1String("application/mp4")) &&
        (codecs.startsWith(QLatin1String("stpp")) || codecs.startsWith(QLatin1String("wvtt"))))
        return TrackKind::Subtitle;
    return std::nullopt;
}

// What an adaptation set says of its tracks.
struct DashSet {
    MediaTrack track;
    QString contentType;
    QString mimeType;
    QString codecs;
    // Becomes the number of tracks the set declares when streams are counted per playlist.
    int representations = 0;
};

// A Role or Accessibility descriptor of an adaptation set.
void addDescriptor(MediaTrack &track, QStringView element, QStringView scheme, QStringView value) {
    // A Role without a scheme is read as a DASH role, but an Accessibility descriptor must name
    // its scheme. With the role scheme, either element may set these flags.
    const bool role =
        scheme == QLatin1String("urn:mpeg:dash:role:2011") || (scheme.isEmpty() && element == QLatin1String("Role"));
    if (role) {
        if (value == QLatin1String("forced-subtitle") || value == QLatin1String("forced_subtitle"))
            track.forced = true;
        else if (value == QLatin1String("caption"))
            track.hearingImpaired = true;
        else if (value == QLatin1String("commentary"))
            track.commentary = true;
        else if (value == QLatin1String("main"))
            track.isDefault = true;
    } else if (scheme == QLatin1String("urn:tva:metadata:cs:AudioPurposeCS:2007") && value == QLatin1String("2")) {
        track.hearingImpaired = true; // "for the hard of hearing"
    }
}

// Walks the XML once, collecting one adaptation set at a time in `set` and turning it into tracks
// at its closing tag, when all its children have been seen.
QList<MediaTrack> readDash(const QByteArray &text, StreamsPer streams) {
    QList<MediaTrack> declared;
    QXmlStreamReader xml(text);
    int periods = 0;
    std::optional<DashSet> set;
    // Keeps a Label inside a representation from naming the whole set.
    bool inRepresentation = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        const QStringView name = xml.name();
        if (token == QXmlStreamReader::StartElement) {
            const QXmlStreamAttributes a = xml.attributes();
            if (name == QLatin1String("Period")) {
                // The demuxers start with the first period.
                if (++periods > 1)
                    break;
            } else if (name == QLatin1String("AdaptationSet") && periods == 1) {
                set = DashSet{};
                set->track.language = a.value(QLatin1String("lang")).toString();
                set->contentType = a.value(QLatin1String("contentType")).toString();
                set->mimeType = a.value(QLatin1String("mimeType")).toString();
                set->codecs = a.value(QLatin1String("codecs")).toString();
            } else if (set && name == QLatin1String("Representation")) {
                inRepresentation = true;
                ++set->representations;
                // The set's own attributes win; an empty one is filled by the first representation
                // that carries it.
                if (set->mimeType.isEmpty())
                    set->mimeType = a.value(QLatin1String("mimeType")).toString();
                if (set->codecs.isEmpty())
                    set->codecs = a.value(QLatin1String("codecs")).toString();
                if (set->track.language.isEmpty())
                    set->track.language = a.value(QLatin1String("lang")).toString();
            } else if (set && !inRepresentation && name == QLatin1String("Label")) {
                // This reads past the Label's closing tag, so the loop never meets that tag. The
                // first label that is not empty stays as the name.
                const QString label = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                if (set->track.name.isEmpty())
                    set->track.name = label;
            } else if (set && (name == QLatin1String("Role") || name == QLatin1String("Accessibility"))) {
                addDescriptor(set->track, name, a.value(QLatin1String("schemeIdUri")), a.value(QLatin1String("value")));
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (name == QLatin1String("Representation")) {
                inRepresentation = false;
            } else if (set && name == QLatin1String("AdaptationSet")) {
                if (const auto kind = dashKind(set->contentType, set->mimeType, set->codecs)) {
                    set->track.kind = *kind;
                    // An audio set with three bitrates declares three equal tracks per playlist
                    // and one otherwise. A set without representations still counts once.
                    const int count = streams == StreamsPer::Playlist ? std::max(1, set->representations) : 1;
                    for (int i = 0; i < count; ++i)
                        declared << set->track;
                }
                // Until the next set opens, roles, labels and representations are ignored.
                set.reset();
            }
        }
    }
    // A manifest cut short keeps the sets that were closed before the cut. Any other XML error
    // discards everything, including tracks already read.
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        return {};
    return declared;
}

bool namesCommentary(const QString &name) { return name.contains(QLatin1String("commentary"), Qt::CaseInsensitive); }

// The places in `tracks` of the tracks of `kind`.
QList<qsizetype> placesOf(const QList<MediaTrack> &tracks, TrackKind kind) {
    // Places rather than copies, so that the merges can change the tracks within the full list.
    QList<qsizetype> places;
    for (qsizetype i = 0; i < tracks.size(); ++i)
        if (tracks[i].kind == kind)
            places << i;
    return places;
}

// An unknown language contradicts nothing.
bool languagesAgree(const QString &a, const QString &b) { return a.isEmpty() || b.isEmpty() || sameLanguage(a, b); }

} // namespace

QList<MediaTrack> readManifestTracks(const QByteArray &text, StreamsPer streams) {
    const QByteArray start = text.left(1024).trimmed();
    if (start.startsWith("#EXTM3U"))
        return readHls(text, streams);
    // The wider search finds a root element that has something else ahead of it, such as a
    // comment. XML without adaptation sets simply yields no tracks.
    if (start.startsWith("<?xml") || start.startsWith("<MPD") || text.left(4096).contains("<MPD"))
        return readDash(text, streams);
    return {};
}

// Judges by scheme and file name alone. The query is not part of the path, so live.m3u8?x=1 still
// qualifies.
bool mayDeclareTracks(const QUrl &url) {
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("file"))
        return false;
    const QString path = url.path();
    return path.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".m3u"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".mpd"), Qt::CaseInsensitive);
}

// Each track takes the first free declared track of its kind in the same language, else the one at
// its own place. Engine tracks en, fr against declared fr, en thus pair crosswise. Tracks are
// never added or removed.
QList<MediaTrack> withDeclaredTracks(QList<MediaTrack> tracks, const QList<MediaTrack> &declared) {
    for (const TrackKind kind : {TrackKind::Audio, TrackKind::Subtitle}) {
        const QList<qsizetype> own = placesOf(tracks, kind);
        const QList<qsizetype> theirs = placesOf(declared, kind);
        // Settled before the loop, which itself sets isDefault and would otherwise influence later
        // tracks.
        const bool ownDefault =
            std::any_of(own.begin(), own.end(), [&tracks](qsizetype i) { return tracks[i].isDefault; });
        QList<bool> taken(theirs.size(), false);
        for (qsizetype place = 0; place < own.size(); ++place) {
            MediaTrack &track = tracks[own[place]];
            qsizetype match = -1;
            for (qsizetype j = 0; j < theirs.size() && match < 0; ++j)
                if (!taken[j] && sameLanguage(track.language, declared[theirs[j]].language))
                    match = j;
            // Position means something only when both sides count the same number of tracks; equal
            // sizes also keep `place` within `taken`.
            if (match < 0 && own.size() == theirs.size() && !taken[place])
                match = place;
            if (match < 0)
                continue;
            taken[match] = true;
            const MediaTrack &from = declared[theirs[match]];
            // The engine's own name and language win here; the manifest fills only gaps.
            if (track.name.isEmpty())
                track.name = from.name;
            if (track.language.isEmpty())
                track.language = from.language;
            track.forced |= from.forced;
            track.hearingImpaired |= from.hearingImpaired;
            // Checked after the name is filled in, so a declared name with "commentary" in it
            // counts too.
            track.commentary |= from.commentary || namesCommentary(track.name);
            // If the engine marked a default of this kind, the manifest may not add a second.
            if (!ownDefault)
                track.isDefault |= from.isDefault;
        }
    }
    return tracks;
}

// All or nothing for each kind: the counts must match and no pair may disagree on language. Engine
// languages en and unknown against declared en, fr agree, and the second track becomes fr. Against
// fr, en they do not, and that kind stays as it was while the other is still tried.
QList<MediaTrack> withDeclaredTracksInOrder(QList<MediaTrack> tracks, const QList<MediaTrack> &declared) {
    for (const TrackKind kind : {TrackKind::Audio, TrackKind::Subtitle}) {
        const QList<qsizetype> own = placesOf(tracks, kind);
        const QList<qsizetype> theirs = placesOf(declared, kind);
        if (own.size() != theirs.size())
            continue;
        bool agree = true;
        for (qsizetype i = 0; i < own.size() && agree; ++i)
            agree = languagesAgree(tracks[own[i]].language, declared[theirs[i]].language);
        if (!agree)
            continue;
        for (qsizetype i = 0; i < own.size(); ++i) {
            MediaTrack &track = tracks[own[i]];
            const MediaTrack &from = declared[theirs[i]];
            if (track.language.isEmpty())
                track.language = from.language;
            // Unlike in withDeclaredTracks, a declared name replaces the engine's.
            if (!from.name.isEmpty())
                track.name = from.name;
            track.forced |= from.forced;
            track.hearingImpaired |= from.hearingImpaired;
            track.commentary |= from.commentary;
            track.isDefault |= from.isDefault;
        }
    }
    return tracks;
}

// A name can only add a flag, never clear one: "English SDH" marks the track as hearing impaired.
// "SDH" must be in capitals, while "forced" and "commentary" match in any case.
MediaTrack withKindsFromName(MediaTrack track) {
    track.forced |= track.name.contains(QLatin1String("forced"), Qt::CaseInsensitive);
    track.commentary |= namesCommentary(track.name);
    track.hearingImpaired |= track.name.contains(QLatin1String("SDH"));
    return track;
}

} // namespace kivo::playback
