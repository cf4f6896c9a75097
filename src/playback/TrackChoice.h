#pragma once

// Audio and subtitle tracks: the record both engines report a stream's
// tracks in, a viewer's remembered choice, and the rule that matches one
// against the other.
//
// A choice is remembered by language and by kind (forced, hearing-impaired,
// commentary) and, to tell apart several dubs sharing one language code, by
// the track's name. The rule picks, among the stream's tracks of the same
// language, the one that agrees most: kind and name first, kind alone next,
// name alone next, the language alone last (ties: the stream's default
// track, then the first). Nothing remembered, or no track of the language:
// the stream's default audio track (else its first one); for subtitles the
// stream's default subtitle track when it flags one, else none.

#include <QList>
#include <QString>

#include <optional>

namespace kivo::playback {

enum class TrackKind { Audio, Subtitle };

struct MediaTrack {
    // The engine's own id of the track (mpv: its track id; the built-in
    // engine: its stream index).
    QString id;
    TrackKind kind = TrackKind::Audio;
    // As the stream gives it (ISO 639-1 or -2, or a BCP 47 tag); may be empty.
    QString language;
    QString name;
    bool forced = false;
    bool hearingImpaired = false;
    bool commentary = false;
    bool isDefault = false;
    bool selected = false;
    bool operator==(const MediaTrack &) const = default;
};

// A remembered choice of one kind of track. `off` only for subtitles.
struct TrackPick {
    bool off = false;
    QString language;
    QString name;
    bool forced = false;
    bool hearingImpaired = false;
    bool commentary = false;
    bool operator==(const TrackPick &) const = default;

    static TrackPick of(const MediaTrack &track);
};

// Two language codes name the same language ("fr", "fre", "fra", "fr-CA").
bool sameLanguage(const QString &a, const QString &b);

// The id of the track of `kind` to select; none: no track (subtitles off).
std::optional<QString> chooseTrack(const QList<MediaTrack> &tracks, TrackKind kind,
                                   const std::optional<TrackPick> &remembered);

// The row a chooser shows: the track's name, else its language's ("French"),
// with its kinds: "Français (Forced)", "English (SDH, Commentary)".
QString trackLabel(const MediaTrack &track);

// For logs: "audio 2 fr 'Français' default".
QString describeTrack(const MediaTrack &track);

} // namespace kivo::playback
