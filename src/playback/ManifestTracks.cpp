#include "playback/ManifestTracks.h"

#include <QSet>
#include <QXmlStreamReader>

#include <optional>

namespace kivo::playback {
namespace {

// The attributes of an HLS tag ("KEY=VALUE,KEY="quoted, with commas"").
QHash<QByteArray, QString> hlsAttributes(QByteArrayView list) {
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

bool yes(const QString &value) { return value.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0; }

QList<MediaTrack> readHls(const QByteArray &text) {
    QList<MediaTrack> declared;
    QSet<QString> uris;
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
        // playlist, and one stream.
        const QString uri = a.value("URI");
        if (!uri.isEmpty()) {
            if (uris.contains(uri))
                continue;
            uris.insert(uri);
        }
        track.language = a.value("LANGUAGE");
        track.name = a.value("NAME");
        track.isDefault = yes(a.value("DEFAULT"));
        track.forced = yes(a.value("FORCED"));
        const QString characteristics = a.value("CHARACTERISTICS");
        track.hearingImpaired =
            characteristics.contains(QLatin1String("public.accessibility.describes-music-and-sound"));
        declared << track;
    }
    return declared;
}

// What an adaptation set says of its tracks.
struct DashSet {
    std::optional<TrackKind> kind;
    QString language;
    QString name;
    bool forced = false;
    bool hearingImpaired = false;
    bool commentary = false;
    bool isDefault = false;
    int representations = 0;
};

std::optional<TrackKind> dashKind(const QString &contentType, const QString &mimeType, const QString &codecs) {
    if (contentType == QLatin1String("audio") || mimeType.startsWith(QLatin1String("audio/")))
        return TrackKind::Audio;
    if (contentType == QLatin1String("text") || mimeType.startsWith(QLatin1String("text/")) ||
        mimeType == QLatin1String("application/ttml+xml") || codecs.startsWith(QLatin1String("wvtt")) ||
        codecs.startsWith(QLatin1String("stpp")))
        return TrackKind::Subtitle;
    return std::nullopt;
}

void addRole(DashSet &set, const QString &scheme, const QString &value) {
    if (scheme == QLatin1String("urn:mpeg:dash:role:2011")) {
        if (value == QLatin1String("forced-subtitle") || value == QLatin1String("forced_subtitle"))
            set.forced = true;
        else if (value == QLatin1String("caption"))
            set.hearingImpaired = true;
        else if (value == QLatin1String("commentary"))
            set.commentary = true;
        else if (value == QLatin1String("main"))
            set.isDefault = true;
    } else if (scheme == QLatin1String("urn:tva:metadata:cs:AudioPurposeCS:2007") && value == QLatin1String("2")) {
        set.hearingImpaired = true; // "for the hard of hearing"
    }
}

QList<MediaTrack> readDash(const QByteArray &text) {
    QList<MediaTrack> declared;
    QXmlStreamReader xml(text);
    int periods = 0;
    std::optional<DashSet> set;
    bool inRepresentation = false;
    const auto finishSet = [&] {
        if (!set || !set->kind)
            return;
        MediaTrack track;
        track.kind = *set->kind;
        track.language = set->language;
        track.name = set->name;
        track.forced = set->forced;
        track.hearingImpaired = set->hearingImpaired;
        track.commentary = set->commentary;
        track.isDefault = set->isDefault;
        for (int i = 0; i < std::max(1, set->representations); ++i)
            declared << track;
    };
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        const QStringView name = xml.name();
        if (token == QXmlStreamReader::StartElement) {
            const QXmlStreamAttributes a = xml.attributes();
            if (name == QLatin1String("Period")) {
                // The demuxer plays the first period.
                if (++periods > 1)
                    break;
            } else if (name == QLatin1String("AdaptationSet") && periods == 1) {
                set = DashSet{};
                set->language = a.value(QLatin1String("lang")).toString();
                set->kind = dashKind(a.value(QLatin1String("contentType")).toString(),
                                     a.value(QLatin1String("mimeType")).toString(),
                                     a.value(QLatin1String("codecs")).toString());
            } else if (set && name == QLatin1String("Representation")) {
                inRepresentation = true;
                ++set->representations;
                if (!set->kind)
                    set->kind = dashKind({}, a.value(QLatin1String("mimeType")).toString(),
                                         a.value(QLatin1String("codecs")).toString());
                if (set->language.isEmpty())
                    set->language = a.value(QLatin1String("lang")).toString();
            } else if (set && !inRepresentation && name == QLatin1String("Label")) {
                set->name = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            } else if (set && (name == QLatin1String("Role") || name == QLatin1String("Accessibility"))) {
                addRole(*set, a.value(QLatin1String("schemeIdUri")).toString(),
                        a.value(QLatin1String("value")).toString());
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (name == QLatin1String("Representation")) {
                inRepresentation = false;
            } else if (name == QLatin1String("AdaptationSet")) {
                finishSet();
                set.reset();
            }
        }
    }
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        return {};
    return declared;
}

bool namesCommentary(const QString &name) { return name.contains(QLatin1String("commentary"), Qt::CaseInsensitive); }

} // namespace

QList<MediaTrack> readManifestTracks(const QByteArray &text) {
    const QByteArray start = text.left(512).trimmed();
    if (start.startsWith("#EXTM3U"))
        return readHls(text);
    if (start.startsWith("<?xml") || start.startsWith("<MPD") || text.left(4096).contains("<MPD"))
        return readDash(text);
    return {};
}

bool mayDeclareTracks(const QUrl &url) {
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("file"))
        return false;
    const QString path = url.path();
    return path.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".m3u"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".mpd"), Qt::CaseInsensitive);
}

QList<MediaTrack> withDeclaredTracks(QList<MediaTrack> tracks, const QList<MediaTrack> &declared) {
    for (const TrackKind kind : {TrackKind::Audio, TrackKind::Subtitle}) {
        QList<qsizetype> own;
        bool ownDefault = false;
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            if (tracks[i].kind == kind) {
                own << i;
                ownDefault |= tracks[i].isDefault;
            }
        }
        QList<qsizetype> theirs;
        for (qsizetype i = 0; i < declared.size(); ++i)
            if (declared[i].kind == kind)
                theirs << i;
        QList<bool> taken(theirs.size(), false);
        for (qsizetype place = 0; place < own.size(); ++place) {
            MediaTrack &track = tracks[own[place]];
            qsizetype match = -1;
            for (qsizetype j = 0; j < theirs.size() && match < 0; ++j)
                if (!taken[j] && sameLanguage(track.language, declared[theirs[j]].language))
                    match = j;
            if (match < 0 && own.size() == theirs.size() && !taken[place])
                match = place;
            if (match < 0)
                continue;
            taken[match] = true;
            const MediaTrack &from = declared[theirs[match]];
            if (track.name.isEmpty())
                track.name = from.name;
            if (track.language.isEmpty())
                track.language = from.language;
            track.forced |= from.forced;
            track.hearingImpaired |= from.hearingImpaired;
            track.commentary |= from.commentary || namesCommentary(track.name);
            if (!ownDefault)
                track.isDefault |= from.isDefault;
        }
    }
    return tracks;
}

} // namespace kivo::playback
