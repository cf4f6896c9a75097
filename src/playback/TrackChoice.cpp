/*
 * Decides which track of a stream fits a viewer's remembered choice, and puts tracks into words.
 * TrackPick::of reduces a chosen track to what can be recognised in another stream, leaving out
 * its id; chooseTrack later scores tracks against that pick and falls back to defaultTrack.
 * Languages are compared through QLocale, so codes of different length can meet. trackLabel is
 * translated for the viewer, while describeTrack keeps fixed words for the log. Nothing here keeps
 * state.
 */
#include "playback/TrackChoice.h"

#include <QCoreApplication>
#include <QLocale>

namespace kivo::playback {
namespace {

QLocale::Language languageOf(const QString &code) {
    // Region and script parts are cut at "-" or "_", so "fr-CA" and "fr_CA" both look up "fr".
    // AnyLanguageCode lets two-letter and three-letter codes resolve alike.
    const QString primary = code.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
    if (primary.isEmpty())
        return QLocale::AnyLanguage;
    return QLocale::codeToLanguage(primary, QLocale::AnyLanguageCode);
}

bool sameKind(const MediaTrack &track, const TrackPick &pick) {
    return track.forced == pick.forced && track.hearingImpaired == pick.hearingImpaired &&
           track.commentary == pick.commentary;
}

std::optional<QString> defaultTrack(const QList<MediaTrack> &tracks, TrackKind kind) {
    const MediaTrack *first = nullptr;
    for (const MediaTrack &track : tracks) {
        if (track.kind != kind)
            continue;
        if (track.isDefault)
            return track.id;
        if (!first)
            first = &track;
    }
    if (kind == TrackKind::Audio && first)
        return first->id;
    return std::nullopt;
}

} // namespace

TrackPick TrackPick::of(const MediaTrack &track) {
    return TrackPick{false, track.language, track.name, track.forced, track.hearingImpaired, track.commentary};
}

bool sameLanguage(const QString &a, const QString &b) {
    // A missing code matches only another missing code, so an unlabelled track is not taken for
    // some language.
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() && b.isEmpty();
    const QLocale::Language la = languageOf(a);
    const QLocale::Language lb = languageOf(b);
    // If QLocale does not know one of the codes, the full texts are compared instead, ignoring
    // case.
    if (la != QLocale::AnyLanguage && lb != QLocale::AnyLanguage)
        return la == lb;
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

std::optional<QString> chooseTrack(const QList<MediaTrack> &tracks, TrackKind kind,
                                   const std::optional<TrackPick> &remembered) {
    if (!remembered)
        return defaultTrack(tracks, kind);
    // For audio the flag is ignored and matching goes on, since this branch can only turn
    // subtitles off.
    if (remembered->off && kind == TrackKind::Subtitle)
        return std::nullopt;
    const MediaTrack *best = nullptr;
    int bestScore = -1;
    for (const MediaTrack &track : tracks) {
        if (track.kind != kind || !sameLanguage(track.language, remembered->language))
            continue;
        // Each weight exceeds the sum of those below it (4 > 2 + 1), so a lesser agreement cannot
        // outvote a greater one. A track of the same kind under another name scores 4; one of
        // another kind with the same name and the default flag scores 3 and loses.
        const int score = (sameKind(track, *remembered) ? 4 : 0) + (track.name == remembered->name ? 2 : 0) +
                          (track.isDefault ? 1 : 0);
        // The strict comparison keeps the earlier track on a tie, and the start at -1 lets a track
        // that matches by language alone (score 0) be chosen.
        if (score > bestScore) {
            best = &track;
            bestScore = score;
        }
    }
    if (best)
        return best->id;
    return defaultTrack(tracks, kind);
}

QString trackLabel(const MediaTrack &track) {
    QString label = track.name;
    // A name given by the stream wins. Without one, a code QLocale does not know is shown as it
    // is, and a track with neither is labelled by its id.
    if (label.isEmpty() && !track.language.isEmpty()) {
        const QLocale::Language language = languageOf(track.language);
        // The language's own name would be a country's variant ("American
        // English" for "en"): its name in English is the same for every code.
        label = language == QLocale::AnyLanguage ? track.language : QLocale::languageToString(language);
    }
    if (label.isEmpty())
        label = QCoreApplication::translate("TrackChooser", "Track %1").arg(track.id);
    QStringList kinds;
    if (track.forced)
        kinds << QCoreApplication::translate("TrackChooser", "Forced");
    if (track.hearingImpaired)
        kinds << QCoreApplication::translate("TrackChooser", "SDH");
    if (track.commentary)
        kinds << QCoreApplication::translate("TrackChooser", "Commentary");
    if (!kinds.isEmpty())
        label += QStringLiteral(" (%1)").arg(kinds.join(QStringLiteral(", ")));
    return label;
}

QString describeTrack(const MediaTrack &track) {
    QString text = QStringLiteral("%1 %2 %3 '%4'")
                       .arg(track.kind == TrackKind::Audio ? QStringLiteral("audio") : QStringLiteral("subtitle"),
                            track.id, track.language.isEmpty() ? QStringLiteral("-") : track.language, track.name);
    if (track.forced)
        text += QStringLiteral(" forced");
    if (track.hearingImpaired)
        text += QStringLiteral(" hearing-impaired");
    if (track.commentary)
        text += QStringLiteral(" commentary");
    if (track.isDefault)
        text += QStringLiteral(" default");
    return text;
}

} // namespace kivo::playback
