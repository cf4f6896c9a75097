/*
 * Turns one stored preference text into remembered audio and subtitle picks, and folds a new pick
 * back into that text. Both directions go through objectOf, so missing or damaged text counts as
 * an empty object. Writing reads the entry first and changes one member of it, so a subtitle
 * choice leaves the audio choice alone.
 */
#include "playback/TrackMemory.h"

#include "core/Json.h"
#include "playback/Log.h"

namespace kivo::playback {
namespace {

const char *memberFor(TrackKind kind) { return kind == TrackKind::Audio ? "audio" : "subtitle"; }

Json objectOf(const QString &text) {
    if (text.isEmpty())
        return Json::object();
    // With exceptions off, bad JSON gives a discarded value, which is not an object and so ends as
    // an empty one below.
    Json value = Json::parse(text.toStdString(), nullptr, false);
    return value.is_object() ? value : Json::object();
}

// A missing or non-object member means nothing was chosen. Inside a pick, a member of the wrong
// type reads as an empty string or false, so one bad member does not lose the rest.
std::optional<TrackPick> pickFrom(const Json &object, const char *name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_object())
        return std::nullopt;
    const Json &value = *it;
    const auto text = [&](const char *key) {
        const auto m = value.find(key);
        return m != value.end() && m->is_string() ? json::toQString(m->get<std::string>()) : QString();
    };
    const auto flag = [&](const char *key) {
        const auto m = value.find(key);
        return m != value.end() && m->is_boolean() && m->get<bool>();
    };
    TrackPick pick;
    pick.off = flag("off");
    pick.language = text("language");
    pick.name = text("name");
    pick.forced = flag("forced");
    pick.hearingImpaired = flag("hearingImpaired");
    pick.commentary = flag("commentary");
    return pick;
}

} // namespace

QString trackMemoryKey(const catalog::PlayerArguments &title) {
    // An episode without a slug falls through to its own contentId, so its choice is not shared
    // with other episodes.
    if (title.episodeId && title.slug && !title.slug->isEmpty())
        return QStringLiteral("trackChoice.series.") + *title.slug;
    return QStringLiteral("trackChoice.title.") + title.contentId;
}

QString liveTrackMemoryKey(const QString &eventId) { return QStringLiteral("trackChoice.live.") + eventId; }

RememberedTracks parseRememberedTracks(const QString &text) {
    const Json object = objectOf(text);
    return RememberedTracks{pickFrom(object, "audio"), pickFrom(object, "subtitle")};
}

QString withPick(const QString &text, TrackKind kind, const TrackPick &pick) {
    Json object = objectOf(text);
    // The reference points into object, so the edits below land in the text that is dumped. An
    // absent member is created as null here and becomes an object next.
    Json &entry = object[memberFor(kind)];
    if (!entry.is_object())
        entry = Json::object();
    if (pick.off) {
        // "Off" and a described track exclude each other, so each branch erases what the other
        // wrote. Choosing "Off" over a French track leaves "off": true without the old "language":
        // "fr".
        for (const char *key : {"language", "name", "forced", "hearingImpaired", "commentary"})
            entry.erase(key);
        entry["off"] = true;
    } else {
        entry.erase("off");
        entry["language"] = json::fromQString(pick.language);
        entry["name"] = json::fromQString(pick.name);
        entry["forced"] = pick.forced;
        entry["hearingImpaired"] = pick.hearingImpaired;
        entry["commentary"] = pick.commentary;
    }
    return json::toQString(object.dump());
}

TrackMemory::TrackMemory(std::shared_ptr<account::PreferenceStore> preferences)
    : m_preferences(std::move(preferences)) {}

QCoro::Task<RememberedTracks> TrackMemory::recall(QString key) {
    // The store is held by the task: the memory may go while it runs.
    const std::shared_ptr<account::PreferenceStore> preferences = m_preferences;
    if (!preferences)
        co_return RememberedTracks{};
    try {
        const std::optional<QString> text = co_await preferences->getString(key);
        co_return parseRememberedTracks(text.value_or(QString()));
    } catch (const std::exception &error) {
        qCWarning(lcPlayback) << "The remembered tracks could not be read:" << error.what();
    }
    co_return RememberedTracks{};
}

QCoro::Task<> TrackMemory::remember(QString key, TrackKind kind, TrackPick pick) {
    const std::shared_ptr<account::PreferenceStore> preferences = m_preferences;
    if (!preferences)
        co_return;
    try {
        const std::optional<QString> text = co_await preferences->getString(key);
        // The text just read is the base of the write, so the other kind's pick survives. If the
        // read throws, nothing is written.
        co_await preferences->setString(key, withPick(text.value_or(QString()), kind, pick));
    } catch (const std::exception &error) {
        qCWarning(lcPlayback) << "The track choice could not be kept:" << error.what();
    }
}

} // namespace kivo::playback
