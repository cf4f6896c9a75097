// Audio and subtitle tracks: the choosing rule, the per-title memory and its
// stored form, and the chooser a player owns, over fake engines: a choice
// made on one episode is what the next episode (and a later title of the
// same series) starts with; other titles keep the stream's default.

#include "support/Await.h"
#include "support/FakeEngine.h"
#include "support/FakePlatform.h"
#include "support/FakePlayerClock.h"

#include "account/PreferenceStore.h"
#include "catalog/state/ContinueWatchingController.h"
#include "playback/GstSubtitles.h"
#include "playback/GstTracks.h"
#include "playback/ManifestTracks.h"
#include "playback/OnDemandPlayer.h"
#include "playback/PlayerRules.h"
#include "playback/TrackChoice.h"
#include "playback/TrackChooser.h"
#include "playback/TrackMemory.h"

#include <QSignalSpy>
#include <QTest>

using namespace kivo;
using namespace kivo::playback;

// The data tables below use these three types as columns, and QTest keeps column values through
// Qt's meta-type system. The declarations stand at global scope with fully qualified names because
// the macro specialises a Qt template, which can't be done from inside another namespace, the
// unnamed one below included.
Q_DECLARE_METATYPE(std::optional<kivo::playback::TrackPick>)
Q_DECLARE_METATYPE(kivo::playback::TrackKind)
Q_DECLARE_METATYPE(kivo::playback::StreamsPer)

namespace {

// An empty id stands for a track that a manifest declares and no engine has numbered yet; the
// merging tests further down build their declared lists that way. Fields not set here, such as
// selected and commentary, keep MediaTrack's own defaults.
MediaTrack audio(QString id, QString language, QString name, bool isDefault = false) {
    MediaTrack t;
    t.id = std::move(id);
    t.kind = TrackKind::Audio;
    t.language = std::move(language);
    t.name = std::move(name);
    t.isDefault = isDefault;
    return t;
}

// The two trailing flags are both bool, forced first, so swapping them compiles and silently
// builds another kind of track. Ids are counted per kind: stream() has an audio "1" and a subtitle
// "1", so an id identifies a track only together with its kind.
MediaTrack subtitle(QString id, QString language, QString name, bool forced = false, bool hearingImpaired = false) {
    MediaTrack t;
    t.id = std::move(id);
    t.kind = TrackKind::Subtitle;
    t.language = std::move(language);
    t.name = std::move(name);
    t.forced = forced;
    t.hearingImpaired = hearingImpaired;
    return t;
}

// Takes its track by value and returns the changed copy, so it can wrap a call to audio(), which
// has no parameter for this flag.
MediaTrack commentary(MediaTrack t) {
    t.commentary = true;
    return t;
}

// The leading false says that this pick names a track. The "subtitles off" pick is written out in
// the tests as TrackPick with true first and the rest empty, so the two can't be confused through
// a forgotten argument here.
TrackPick pick(QString language, QString name = {}, bool forced = false, bool hi = false, bool commentary = false) {
    return TrackPick{false, std::move(language), std::move(name), forced, hi, commentary};
}

// Two French dubs (the Quebec one by name), an English commentary, and
// subtitles: English, English for the hearing impaired, French forced.
QList<MediaTrack> stream() {
    // Tests rely on the positions as well as the ids. Index 0 is what startingStream() selects,
    // index 4 is the plain English subtitle and index 6 the forced French one. Audio comes first,
    // so an audio row in the chooser equals the list index, while a subtitle row is its place
    // among the subtitles plus one for "Off".
    return {audio(QStringLiteral("1"), QStringLiteral("en"), QStringLiteral("English"), true),
            audio(QStringLiteral("2"), QStringLiteral("fr"), QStringLiteral("Français")),
            audio(QStringLiteral("3"), QStringLiteral("fr"), QStringLiteral("Français (Québec)")),
            commentary(audio(QStringLiteral("4"), QStringLiteral("en"), QStringLiteral("Director's commentary"))),
            subtitle(QStringLiteral("1"), QStringLiteral("en"), QStringLiteral("English")),
            subtitle(QStringLiteral("2"), QStringLiteral("en"), QStringLiteral("English SDH"), false, true),
            subtitle(QStringLiteral("3"), QStringLiteral("fr"), QStringLiteral("Français"), true)};
}

// Episodes with the same slug belong to one series for the track memory, and the content id still
// differs: episode(2) gives "two-tongues-e2". The source URL is the same for all of them, so a
// difference between two openings comes from the tracks the test scripts into the fake engines and
// not from the source.
catalog::PlayerArguments episode(int number, QString slug = QStringLiteral("two-tongues")) {
    catalog::PlayerArguments title;
    title.contentId = QStringLiteral("%1-e%2").arg(slug).arg(number);
    title.episodeId = title.contentId;
    title.slug = slug;
    title.title = QStringLiteral("Two Tongues • Episode %1").arg(number);
    title.kind = catalog::MediaKind::Series;
    title.source = catalog::VideoSource{QStringLiteral("Main"), QStringLiteral("direct"), QStringLiteral("720p"),
                                        QStringLiteral("https://media.example/tracks.m3u8"), false};
    return title;
}

// Members are built in declaration order and lean on each other: prefs needs fakes, and memory
// needs prefs, so reordering them would use members before they exist. Players opened from one Rig
// share its memory, which is how a choice made in the first can reach the second.
struct Rig {
    test::FakePlatform fakes;
    test::FakeEngineScript engines;
    std::shared_ptr<account::PreferenceStore> prefs = std::make_shared<account::PreferenceStore>(fakes.prefs);
    std::shared_ptr<TrackMemory> memory = std::make_shared<TrackMemory>(prefs);

    // Returns once startAsync has finished, so an engine is in use by then. Reading the track
    // memory is a separate matter: tests that depend on it wait for recalled() on the chooser
    // before they choose or check.
    std::unique_ptr<OnDemandPlayer> open(catalog::PlayerArguments title) {
        PlayerServices s;
        // Resolves to the given URL unchanged. The source is taken by value, which puts a copy in
        // the coroutine's own frame, and the lambda captures nothing, so the task doesn't depend
        // on the caller's objects or on the lambda staying alive.
        s.resolve = [](catalog::VideoSource source, bool, catalog::MediaKind) -> QCoro::Task<PlaybackSource> {
            co_return PlaybackSource{source.urlOrKey, {}, {}, false};
        };
        s.preference = []() -> QCoro::Task<PlayerPreference> { co_return PlayerPreference::MpvEngine; };
        s.resume = std::make_shared<catalog::ContinueWatchingController>(prefs);
        s.window = fakes.window;
        s.engines = engines.factory();
        s.wakeLock = fakes.wakeLock;
        s.mediaSession = false;
        // A fresh clock for each player. No test in this class advances it, so nothing here may
        // depend on time passing on the player's clock.
        s.clock = std::make_shared<test::FakePlayerClock>();
        // The same memory object goes to each player of this Rig; a new one per player would still
        // have to find the picks in the preferences, which memoryRoundTrip covers separately.
        s.trackMemory = memory;
        auto player = std::make_unique<OnDemandPlayer>(s, PlayerRequest(std::move(title)));
        test::await(player->startAsync());
        return player;
    }
    // The ids the engine in use has selected: "audio id, subtitle id|off".
    QString selected() const {
        // The question mark stays when no audio track is selected, so a lost selection shows up in
        // the comparison as "?, off" instead of passing for an id. If two tracks of a kind were
        // selected, the later one would be reported.
        QString a = QStringLiteral("?");
        QString s = QStringLiteral("off");
        for (const MediaTrack &t : engines.current()->tracks()) {
            if (t.selected && t.kind == TrackKind::Audio)
                a = t.id;
            if (t.selected && t.kind == TrackKind::Subtitle)
                s = t.id;
        }
        return a + QStringLiteral(", ") + s;
    }
};

// The stream as an engine reports it at the start: its default audio
// selected, no subtitles.
QList<MediaTrack> startingStream() {
    QList<MediaTrack> tracks = stream();
    // Index 0 is the English track flagged default. With no subtitle selected, selected() reads
    // "1, off" for this list, the state that tests expect when nothing was remembered.
    tracks[0].selected = true;
    return tracks;
}

// A track list as one line per track: kind, id, language, name and flags.
QStringList described(const QList<MediaTrack> &tracks) {
    // Expected lines must match this layout exactly. Audio 2 in French gives "a2 fr/Français"; a
    // declared track without an id gives "a fr/Français"; a subtitle 1 with neither language nor
    // name gives "s1 /". Flags follow in the fixed order default, forced, hi, commentary. The
    // selected flag isn't written, so these tests say nothing about it.
    QStringList lines;
    for (const MediaTrack &t : tracks) {
        // The parentheses are needed because + binds tighter than the conditional operator;
        // without them the id, language and name would be joined to the "s" branch alone and audio
        // lines would be just "a".
        QString line = (t.kind == TrackKind::Audio ? QStringLiteral("a") : QStringLiteral("s")) + t.id + u' ' +
                       t.language + u'/' + t.name;
        if (t.isDefault)
            line += QStringLiteral(" default");
        if (t.forced)
            line += QStringLiteral(" forced");
        if (t.hearingImpaired)
            line += QStringLiteral(" hi");
        if (t.commentary)
            line += QStringLiteral(" commentary");
        lines << line;
    }
    return lines;
}

} // namespace

// The tests go from the pure functions (choosing, selecting, labelling, storing) through the
// memory to a whole player, and end with manifest reading and merging. QTest calls the private
// slots in turn, and a slot ending in _data fills the table for the slot of the same name. No
// state is kept in the class, so each test builds what it needs and can run alone.
class TestTracks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows are all judged against stream(), and the expected ids are those of the row's kind:
    // "2" is the French dub for audio but the SDH track for subtitles.
    void choosesByLanguageKindAndName_data() {
        QTest::addColumn<TrackKind>("kind");
        QTest::addColumn<std::optional<TrackPick>>("remembered");
        QTest::addColumn<QString>("chosen"); // "off": none
        // A named empty optional is needed because a data row checks the type of what is streamed
        // into it; std::nullopt has a type of its own and wouldn't fit the column.
        const std::optional<TrackPick> none;
        const TrackKind a = TrackKind::Audio;
        const TrackKind s = TrackKind::Subtitle;
        // clang-format off
        QTest::newRow("audio, nothing remembered: the default") << a << none << "1";
        QTest::newRow("subtitles, nothing remembered: off") << s << none << "off";
        // The pick says "fre" and the stream says "fr". They have to be compared as languages and
        // not as text, or the row would fall back to the default, track 1.
        QTest::newRow("a language by its 639-2 code") << a << std::optional(pick("fre", "Français")) << "2";
        QTest::newRow("a dub of the language told apart by name") << a << std::optional(pick("fr", "Français (Québec)")) << "3";
        // The region doesn't steer the choice: "fr-CA" counts as French, "VF" matches neither dub
        // by name, so the first French track wins, not the one named after Québec.
        QTest::newRow("the name unknown here: a dub of the language") << a << std::optional(pick("fr-CA", "VF")) << "2";
        // The remembered name "Commentary" equals no track's name. The commentary flag alone leads
        // to track 4; by language alone it would be track 1.
        QTest::newRow("commentary by kind, not the main track") << a << std::optional(pick("en", "Commentary", false, false, true)) << "4";
        // The reverse case: the name is exactly that of track 4, but the pick isn't flagged as
        // commentary. The kind outranks the name, so the main English track is chosen.
        QTest::newRow("main English, not the commentary") << a << std::optional(pick("eng", "Director's commentary")) << "1";
        QTest::newRow("a language the stream lacks: the default") << a << std::optional(pick("de", "Deutsch")) << "1";
        QTest::newRow("subtitles off remembered") << s << std::optional(TrackPick{true, {}, {}, false, false, false}) << "off";
        QTest::newRow("hearing-impaired subtitles by kind") << s << std::optional(pick("en", "CC", false, true)) << "2";
        // Likewise the name is that of subtitle 2, but the pick isn't flagged hearing impaired, so
        // the plain track 1 is chosen.
        QTest::newRow("plain subtitles, not the SDH ones") << s << std::optional(pick("en", "English SDH")) << "1";
        QTest::newRow("forced subtitles") << s << std::optional(pick("fr", {}, true)) << "3";
        // The fallbacks differ by kind. A missing audio language falls back to the stream's
        // default so that there is sound, while a missing subtitle language leaves subtitles off
        // instead of showing another language.
        QTest::newRow("a subtitle language the stream lacks: off") << s << std::optional(pick("es", "Español")) << "off";
        // clang-format on
    }
    void choosesByLanguageKindAndName() {
        QFETCH(TrackKind, kind);
        QFETCH(std::optional<TrackPick>, remembered);
        QFETCH(QString, chosen);
        // chooseTrack answers with an id or with nothing. Nothing is turned into "off" so that one
        // text column can express both results.
        QCOMPARE(chooseTrack(stream(), kind, remembered).value_or(QStringLiteral("off")), chosen);
    }

    void defaultsWithoutDefaultFlags() {
        // No audio flagged default: the first; a subtitle flagged default shows.
        QList<MediaTrack> tracks = {audio(QStringLiteral("7"), QStringLiteral("de"), {}),
                                    audio(QStringLiteral("8"), QStringLiteral("it"), {}),
                                    subtitle(QStringLiteral("9"), QStringLiteral("de"), {})};
        // With no flag to go by, audio takes the first track in the list, and subtitles stay off
        // even though there is one to show.
        QCOMPARE(chooseTrack(tracks, TrackKind::Audio, std::nullopt), QStringLiteral("7"));
        QCOMPARE(chooseTrack(tracks, TrackKind::Subtitle, std::nullopt), std::nullopt);
        // The list is otherwise unchanged, so the flag alone turns the subtitle answer from none
        // to track 9.
        tracks[2].isDefault = true;
        QCOMPARE(chooseTrack(tracks, TrackKind::Subtitle, std::nullopt), QStringLiteral("9"));
        // An empty list gives no track even when a pick is remembered; callers must be ready for
        // no answer for audio too.
        QCOMPARE(chooseTrack({}, TrackKind::Audio, pick(QStringLiteral("de"))), std::nullopt);
    }

    // A choice replaces its kind's stream in the selection and keeps the
    // rest; subtitles off drop every text stream.
    void selectsWithinTheCollection() {
        // The number beside each id is what separates the kinds: both audio streams share one and
        // both text streams another. The ids themselves are just labels and aren't read for their
        // prefixes by the test.
        const QList<gsttracks::Stream> streams{{"video", 4}, {"a-en", 2}, {"a-fr", 2}, {"t-en", 16}, {"t-fr", 16}};
        const QStringList playing{"video", "a-en", "t-en"};
        // The new id takes the old one's place in the list, so the order stays video, audio, text.
        // The parentheses around the braced list keep the preprocessor from reading its commas as
        // further macro arguments.
        QCOMPARE(gsttracks::selectionWith(streams, playing, TrackKind::Audio, QStringLiteral("a-fr")),
                 (QStringList{"video", "a-fr", "t-en"}));
        QCOMPARE(gsttracks::selectionWith(streams, playing, TrackKind::Subtitle, std::nullopt),
                 (QStringList{"video", "a-en"}));
        // With no subtitle playing there is no place to take over, so the chosen text stream goes
        // at the end.
        QCOMPARE(gsttracks::selectionWith(streams, {"video", "a-en"}, TrackKind::Subtitle, QStringLiteral("t-fr")),
                 (QStringList{"video", "a-en", "t-fr"}));
    }

    // The built-in engine's cues: Pango's bold, italic and underline kept,
    // other tags dropped with their text kept, lines broken.
    void drawsCueMarkupAsStyledText() {
        // Three details are pinned here: the newline between the lines becomes a break while the
        // one at the end disappears, the upper-case tag comes out in lower case, and the ampersand
        // stays escaped, as the result is markup again and not plain text.
        QCOMPARE(gstsubtitles::styledText(
                     QStringLiteral("<i>Hello</i>\n<span foreground=\"red\">you</span> &amp; <B>me</B>\n")),
                 QStringLiteral("<i>Hello</i><br>you &amp; <b>me</b>"));
    }

    void labelsTracks() {
        // The label falls back in steps: the name if there is one, with the forced flag added;
        // otherwise the language spelled out, so "fra" gives French; otherwise the track's id.
        QCOMPARE(trackLabel(stream()[6]), QStringLiteral("Français (Forced)"));
        QCOMPARE(trackLabel(audio(QStringLiteral("5"), QStringLiteral("fra"), {})), QStringLiteral("French"));
        QCOMPARE(trackLabel(audio(QStringLiteral("5"), {}, {})), QStringLiteral("Track 5"));
    }

    void storesPicksAdditively() {
        // A member this version does not know survives a write.
        const QString stored = QStringLiteral(R"({"audio":{"language":"en","extra":1},"later":true})");
        // The subtitle pick is written into text that holds an audio pick. The audio object must
        // be carried over whole, with its unknown "extra" member, and not rebuilt from the fields
        // that are understood.
        const QString written = withPick(stored, TrackKind::Subtitle, pick(QStringLiteral("fr"), {}, true));
        // These checks look for the text without a space after the colon, so they also require
        // that the result is written as compact JSON.
        QVERIFY(written.contains(QStringLiteral("\"later\":true")));
        QVERIFY(written.contains(QStringLiteral("\"extra\":1")));
        const RememberedTracks read = parseRememberedTracks(written);
        // The stored audio object has no name or flags. Missing members read as an empty name and
        // false, which is exactly what pick("en") builds.
        QCOMPARE(read.audio, pick(QStringLiteral("en")));
        QCOMPARE(read.subtitle, pick(QStringLiteral("fr"), {}, true));
        // Turning subtitles off replaces the French pick completely: the language and the forced
        // flag are expected to be gone when it is read back.
        const QString off = withPick(written, TrackKind::Subtitle, TrackPick{true, {}, {}, false, false, false});
        QCOMPARE(parseRememberedTracks(off).subtitle, (TrackPick{true, {}, {}, false, false, false}));
        // Unreadable text reads as nothing remembered.
        QCOMPARE(parseRememberedTracks(QStringLiteral("{not json")), RememberedTracks{});
        // This is valid JSON but an array where an object is expected, so the shape has to be
        // checked as well as the syntax.
        QCOMPARE(parseRememberedTracks(QStringLiteral("[1]")), RememberedTracks{});
    }

    void keysBySeriesOrTitle() {
        // The content ids differ, yet the keys are equal, because the key of an episode comes from
        // its series. The next check varies the slug alone and must get another key.
        QCOMPARE(trackMemoryKey(episode(1)), trackMemoryKey(episode(2)));
        QVERIFY(trackMemoryKey(episode(1)) != trackMemoryKey(episode(1, QStringLiteral("other"))));
        catalog::PlayerArguments film;
        film.contentId = QStringLiteral("m1");
        // The film has the same slug as the series on purpose. Its key is built from the content
        // id, so a film and a series with one slug don't overwrite each other's choice.
        film.slug = QStringLiteral("two-tongues");
        QCOMPARE(trackMemoryKey(film), QStringLiteral("trackChoice.title.m1"));
    }

    void memoryRoundTrip() {
        test::FakePlatform fakes;
        TrackMemory memory(std::make_shared<account::PreferenceStore>(fakes.prefs));
        const QString key = QStringLiteral("trackChoice.series.x");
        // A key that was never written gives an empty result and not an error, so callers needn't
        // ask first whether one exists.
        QCOMPARE(test::await(memory.recall(key)), RememberedTracks{});
        // The two kinds are remembered one after the other under one key. The second write must
        // add to the first; if it replaced the stored text, the audio check below would fail.
        test::await(memory.remember(key, TrackKind::Audio, pick(QStringLiteral("fr"), QStringLiteral("Français"))));
        test::await(memory.remember(key, TrackKind::Subtitle, pick(QStringLiteral("en"))));
        // A new memory over the same preference file.
        TrackMemory later(std::make_shared<account::PreferenceStore>(fakes.prefs));
        // The second store and memory share nothing with the first pair except fakes.prefs, so
        // what is read here really went through the preferences and wasn't kept in an object.
        const RememberedTracks read = test::await(later.recall(key));
        QCOMPARE(read.audio, pick(QStringLiteral("fr"), QStringLiteral("Français")));
        QCOMPARE(read.subtitle, pick(QStringLiteral("en")));
    }

    void chooserPublishesAndChooses() {
        Rig rig;
        rig.engines.tracks = startingStream();
        auto player = rig.open(episode(1));
        TrackChooser *chooser = player->tracks();
        // The recall finishes on the event loop, so this has to be waited for. Choosing earlier
        // would race with the remembered tracks being applied.
        QTRY_VERIFY(chooser->recalled());
        QVERIFY(chooser->available());
        QCOMPARE(chooser->audio()->rowCount(), 4);
        QCOMPARE(chooser->subtitles()->rowCount(), 4); // "Off" and three
        QCOMPARE(chooser->subtitles()->selectedRow(), 0);
        QCOMPARE(chooser->audio()->selectedRow(), 0);
        // Nothing remembered: the stream's choice stays, nothing is sent.
        QCOMPARE(rig.engines.selections, QStringList());

        // The spies watch the list a view would be showing while the user chooses. The change must
        // reach it as an update of existing rows: a reset or newly inserted rows would make a view
        // rebuild its items and lose its place.
        QSignalSpy inserted(chooser->subtitles(), &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(chooser->subtitles(), &QAbstractItemModel::modelReset);
        // Rows are translated to ids. Audio row 2 is the third track, id 3. Subtitle row 0 is
        // "Off", so row 3 is the third subtitle, which also has id 3.
        chooser->chooseAudio(2);
        chooser->chooseSubtitle(3);
        QCOMPARE(rig.engines.selections, (QStringList{QStringLiteral("audio:3"), QStringLiteral("subtitle:3")}));
        QCOMPARE(rig.selected(), QStringLiteral("3, 3"));
        QCOMPARE(chooser->audio()->selectedRow(), 2);
        QCOMPARE(chooser->subtitles()->selectedRow(), 3);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(reset.count(), 0);

        // The track key asks for the chooser while there are tracks.
        QSignalSpy asked(player.get(), &OnDemandPlayer::trackChooserRequested);
        // A true result means that the player consumed the key, so that it isn't passed on
        // elsewhere.
        QVERIFY(player->handleKey(Qt::Key_T));
        QCOMPARE(asked.count(), 1);
        QCOMPARE(playerKeyAction(Qt::Key_Subtitle), PlayerKeyAction::ChooseTracks);
    }

    void nextEpisodeStartsWithTheChoice() {
        Rig rig;
        rig.engines.tracks = startingStream();
        {
            auto first = rig.open(episode(1));
            QTRY_VERIFY(first->tracks()->recalled());
            // As in the list, row 2 is the Québec dub here, but subtitle row 2 is the second
            // subtitle because of the "Off" row.
            first->tracks()->chooseAudio(2);    // Français (Québec)
            first->tracks()->chooseSubtitle(2); // English SDH
            first->close();
        }
        // Lets events still queued from closing and destroying the first player run before the
        // fake engines' script is changed for the next one.
        QTest::qWait(0);
        // The next episode's stream lists its tracks in another order.
        QList<MediaTrack> next = startingStream();
        // Reversing gives subtitles 3, 2, 1 and then audio 4, 3, 2, 1, and the loop numbers them
        // from 10 to 16. Subtitle 2 becomes 11 and audio 3 becomes 14. No old id or position
        // survives, so the choice can be found again only by language, kind and name.
        std::reverse(next.begin(), next.end());
        for (qsizetype i = 0; i < next.size(); ++i)
            next[i].id = QString::number(10 + i);
        rig.engines.tracks = next;
        // Without this the selections sent by the first player would still be in the list, and the
        // wait for two entries would be met before the second player did anything.
        rig.engines.selections.clear();
        auto second = rig.open(episode(2));
        QTRY_COMPARE(rig.engines.selections.size(), 2);
        // Québec dub (id 3 → 14), English SDH (id 2 → 11).
        QCOMPARE(rig.engines.selections, (QStringList{QStringLiteral("audio:14"), QStringLiteral("subtitle:11")}));
        second->close();

        // Another series starts with the stream's default and no subtitles.
        rig.engines.tracks = startingStream();
        rig.engines.selections.clear();
        // Uses the same memory as the two players before it; the different slug alone gives
        // another key, under which nothing is stored.
        auto other = rig.open(episode(1, QStringLiteral("other")));
        QTRY_VERIFY(other->tracks()->recalled());
        // Checking that nothing was sent needs a further turn of the event loop after the recall.
        // Otherwise a selection that is sent late would go unnoticed.
        QTest::qWait(0);
        QCOMPARE(rig.engines.selections, QStringList());
        QCOMPARE(rig.selected(), QStringLiteral("1, off"));
    }

    void subtitlesOffIsRemembered() {
        Rig rig;
        QList<MediaTrack> tracks = startingStream();
        // The stream has to show subtitles by itself. If it started without them, a forgotten
        // "off" and a remembered one would look the same on the second episode.
        tracks[4].isDefault = true;
        tracks[4].selected = true; // the stream shows English subtitles by default
        rig.engines.tracks = tracks;
        {
            auto first = rig.open(episode(1));
            QTRY_VERIFY(first->tracks()->recalled());
            first->tracks()->chooseSubtitle(0);
            QCOMPARE(rig.selected(), QStringLiteral("1, off"));
            first->close();
        }
        rig.engines.selections.clear();
        auto second = rig.open(episode(2));
        // Exactly one selection is expected. No audio choice was made on the first episode, so
        // none is remembered and the stream's audio is left alone.
        QTRY_COMPARE(rig.engines.selections, QStringList{QStringLiteral("subtitle:off")});
    }

    // What a manifest declares, in the order the demuxer makes its streams.
    void readsManifestTracks_data() {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<StreamsPer>("streams");
        QTest::addColumn<QStringList>("declared");
        const StreamsPer playlist = StreamsPer::Playlist;
        const StreamsPer rendition = StreamsPer::Rendition;
        // Groups "lo" and "hi" point at the same en.m3u8, which is what separates the two counting
        // modes: one track per playlist, two per rendition. A quoted name holds a comma, so
        // attributes can't be split at every comma, and one entry ends in \r\n. Closed captions
        // have no entry in either result. The commentary is told by its name alone, and the reader
        // doesn't flag it.
        const QByteArray hls =
            "#EXTM3U\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"lo\",LANGUAGE=\"en\",NAME=\"English, "
            "stereo\",DEFAULT=YES,URI=\"en.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"hi\",LANGUAGE=\"en\",NAME=\"English, "
            "stereo\",DEFAULT=YES,URI=\"en.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"lo\",LANGUAGE=\"en\",NAME=\"Director's Commentary\",URI=\"dc.m3u8\"\n"
            "#EXT-X-MEDIA:TYPE=CLOSED-CAPTIONS,GROUP-ID=\"cc\",LANGUAGE=\"en\",NAME=\"CC\",INSTREAM-ID=\"CC1\"\n"
            "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",LANGUAGE=\"en\",NAME=\"English SDH\",FORCED=NO,"
            "CHARACTERISTICS=\"public.accessibility.transcribes-spoken-dialog,public.accessibility.describes-music-and-"
            "sound\",URI=\"sdh.m3u8\"\r\n"
            "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",LANGUAGE=\"fr\",NAME=\"Français\",FORCED=YES,URI=\"fr.m3u8\"\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=800000,AUDIO=\"lo\",SUBTITLES=\"s\"\nvideo.m3u8\n";
        // The English set has no type of its own, so its kind must come from its representations,
        // and the label inside a representation is passed over. Its two representations count as
        // two tracks per playlist and one per rendition. Both spellings of the forced role are
        // accepted, "caption" reads as hearing impaired, and "main" as default. The Italian track
        // of the second period must not appear.
        const QByteArray dash =
            "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\"><Period>"
            "<AdaptationSet contentType=\"video\"><Representation id=\"v\" mimeType=\"video/mp4\"/></AdaptationSet>"
            "<AdaptationSet lang=\"eng\"><Label>English</Label>"
            "<Role schemeIdUri=\"urn:mpeg:dash:role:2011\" value=\"main\"/>"
            "<Representation id=\"a1\" mimeType=\"audio/mp4\"><Label>ignored</Label></Representation>"
            "<Representation id=\"a2\" mimeType=\"audio/mp4\"/></AdaptationSet>"
            "<AdaptationSet mimeType=\"audio/mp4\" lang=\"en\"><Role schemeIdUri=\"urn:mpeg:dash:role:2011\" "
            "value=\"commentary\"/>"
            "<Representation id=\"a3\"/></AdaptationSet>"
            "<AdaptationSet contentType=\"text\" lang=\"fr\"><Label>Français</Label>"
            "<Role schemeIdUri=\"urn:mpeg:dash:role:2011\" value=\"forced-subtitle\"/><Representation "
            "id=\"s1\"/></AdaptationSet>"
            "<AdaptationSet mimeType=\"application/mp4\" codecs=\"wvtt\" lang=\"de\">"
            "<Role schemeIdUri=\"urn:mpeg:dash:role:2011\" value=\"forced_subtitle\"/><Representation "
            "id=\"s2\"/></AdaptationSet>"
            "<AdaptationSet contentType=\"text\" lang=\"en\"><Role schemeIdUri=\"urn:mpeg:dash:role:2011\" "
            "value=\"caption\"/>"
            "<Representation id=\"s3\"/></AdaptationSet>"
            "</Period><Period><AdaptationSet contentType=\"audio\" lang=\"it\"><Representation "
            "id=\"x\"/></AdaptationSet></Period></MPD>";
        // Renditions without URIs, captions for the hearing impaired by
        // characteristics, and DASH roles without a scheme.
        const QByteArray hlsPlain =
            "#EXTM3U\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",LANGUAGE=\"en\",NAME=\"English, main\",DEFAULT=YES\n"
            "#EXT-X-MEDIA:TYPE=CLOSED-CAPTIONS,GROUP-ID=\"c\",LANGUAGE=\"en\",NAME=\"CC\"\n"
            "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",LANGUAGE=\"en\",NAME=\"English\",CHARACTERISTICS="
            "\"public.accessibility.transcribes-spoken-dialog,public.accessibility.describes-music-and-"
            "sound\"\n"
            "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",LANGUAGE=\"fr\",NAME=\"Français\",FORCED=YES\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=1\nvideo.m3u8\n";
        // Sets without any representation still count as one track each when counting per
        // rendition. The commentary set gets its kind from its representation's type, and the
        // video set is left out although it has a language.
        const QByteArray dashPlain =
            "<?xml version=\"1.0\"?><MPD><Period>"
            "<AdaptationSet contentType=\"video\" lang=\"und\"><Representation id=\"v\"/></AdaptationSet>"
            "<AdaptationSet mimeType=\"audio/mp4\" lang=\"eng\"><Label>English</Label>"
            "<Role schemeIdUri=\"urn:mpeg:dash:role:2011\" value=\"main\"/></AdaptationSet>"
            "<AdaptationSet lang=\"eng\"><Role schemeIdUri=\"urn:mpeg:dash:role:2011\" value=\"commentary\"/>"
            "<Representation mimeType=\"audio/mp4\"/></AdaptationSet>"
            "<AdaptationSet contentType=\"text\" lang=\"fr\"><Role value=\"forced-subtitle\"/></AdaptationSet>"
            "<AdaptationSet mimeType=\"application/mp4\" codecs=\"stpp\" lang=\"en\"><Role value=\"caption\"/>"
            "</AdaptationSet></Period></MPD>";
        // clang-format off
        QTest::newRow("HLS per playlist: one per URI, quoted commas, no captions") << hls << playlist << QStringList{
            QStringLiteral("a en/English, stereo default"), QStringLiteral("a en/Director's Commentary"),
            QStringLiteral("s en/English SDH hi"), QStringLiteral("s fr/Français forced")};
        QTest::newRow("HLS per rendition: one per line") << hls << rendition << QStringList{
            QStringLiteral("a en/English, stereo default"), QStringLiteral("a en/English, stereo default"),
            QStringLiteral("a en/Director's Commentary"), QStringLiteral("s en/English SDH hi"),
            QStringLiteral("s fr/Français forced")};
        QTest::newRow("HLS without URIs") << hlsPlain << rendition << QStringList{
            QStringLiteral("a en/English, main default"), QStringLiteral("s en/English hi"),
            QStringLiteral("s fr/Français forced")};
        // Representations a1 and a2 of the English set each give a line, so five audio and text
        // sets make six tracks. The language is passed on as written: "eng" stays "eng".
        QTest::newRow("DASH per playlist: one per representation, roles, the first period") << dash << playlist << QStringList{
            QStringLiteral("a eng/English default"), QStringLiteral("a eng/English default"), QStringLiteral("a en/ commentary"),
            QStringLiteral("s fr/Français forced"), QStringLiteral("s de/ forced"), QStringLiteral("s en/ hi")};
        QTest::newRow("DASH per rendition: one per adaptation set") << dash << rendition << QStringList{
            QStringLiteral("a eng/English default"), QStringLiteral("a en/ commentary"),
            QStringLiteral("s fr/Français forced"), QStringLiteral("s de/ forced"), QStringLiteral("s en/ hi")};
        QTest::newRow("DASH: sets without representations, roles without a scheme") << dashPlain << rendition << QStringList{
            QStringLiteral("a eng/English default"), QStringLiteral("a eng/ commentary"),
            QStringLiteral("s fr/ forced"), QStringLiteral("s en/ hi")};
        // A playlist of segments has no rendition entries, so an empty list is the right answer
        // and not a failure.
        QTest::newRow("a media playlist declares nothing") << QByteArray("#EXTM3U\n#EXTINF:2,\nseg0.ts\n") << playlist << QStringList{};
        // The audio set is complete enough to be listed when counting per rendition, as the row
        // above shows. It comes before the mismatched end tag, so the expected empty list means
        // that what was read before an error is dropped.
        QTest::newRow("broken XML declares nothing") << QByteArray("<MPD><Period><AdaptationSet lang=\"en\" contentType=\"audio\"></Period>") << rendition << QStringList{};
        // The length is given because the data begins with zero bytes, at which a plain C string
        // would end: 4 bytes and 8 letters make 12. The literal is split so that the "f" isn't
        // read as one more digit of the hexadecimal escape before it.
        QTest::newRow("not a manifest") << QByteArray("\x00\x00\x00\x18" "ftypmp42", 12) << rendition << QStringList{};
        // clang-format on
    }
    void readsManifestTracks() {
        QFETCH(QByteArray, manifest);
        QFETCH(StreamsPer, streams);
        QFETCH(QStringList, declared);
        // Declared tracks have no id, so the expected lines have a space straight after the kind
        // letter.
        QCOMPARE(described(readManifestTracks(manifest, streams)), declared);
    }

    // The engine's own list, with what the manifest declares added to it.
    void addsDeclaredTracks_data() {
        QTest::addColumn<QList<MediaTrack>>("own");
        QTest::addColumn<QList<MediaTrack>>("declared");
        QTest::addColumn<QStringList>("merged");
        const auto forced = [](MediaTrack t) {
            t.forced = true;
            return t;
        };
        // In the first row the engine's tracks are fra, en, fr, eng. Each takes the next unused
        // declared track of its language: fra gets "Français", en gets "English", fr gets
        // "Français (Québec)" and eng gets "Commentary". The declared commentary isn't flagged;
        // the flag in the result comes from its name.
        const QList<MediaTrack> declared{audio({}, QStringLiteral("en"), QStringLiteral("English"), true),
                                         audio({}, QStringLiteral("fr"), QStringLiteral("Français")),
                                         audio({}, QStringLiteral("fr"), QStringLiteral("Français (Québec)")),
                                         audio({}, QStringLiteral("en"), QStringLiteral("Commentary")),
                                         forced(subtitle({}, QStringLiteral("fr"), QStringLiteral("Français")))};
        // clang-format off
        QTest::newRow("by language, in order, whatever the engine's order") << QList<MediaTrack>{
            audio(QStringLiteral("1"), QStringLiteral("fra"), {}), audio(QStringLiteral("2"), QStringLiteral("en"), {}),
            audio(QStringLiteral("3"), QStringLiteral("fr"), {}), audio(QStringLiteral("4"), QStringLiteral("eng"), {}),
            subtitle(QStringLiteral("5"), QStringLiteral("fr"), {})} << declared << QStringList{
            QStringLiteral("a1 fra/Français"), QStringLiteral("a2 en/English default"),
            QStringLiteral("a3 fr/Français (Québec)"), QStringLiteral("a4 eng/Commentary commentary"),
            QStringLiteral("s5 fr/Français forced")};
        // Matching by language works although two audio tracks face four declared ones. The name
        // "Stereo" isn't replaced, and track 1 doesn't get the declared English default because
        // the engine already marks track 2 as its default.
        QTest::newRow("the engine's own names and default kept") << QList<MediaTrack>{
            audio(QStringLiteral("1"), QStringLiteral("en"), QStringLiteral("Stereo")),
            audio(QStringLiteral("2"), QStringLiteral("fr"), {}, true)} << declared << QStringList{
            QStringLiteral("a1 en/Stereo"), QStringLiteral("a2 fr/Français default")};
        // With no language to match, place is used, and that is trusted only because there is one
        // subtitle on each side. The language is filled in along with the name and flag.
        QTest::newRow("no languages: by place when the counts agree") << QList<MediaTrack>{
            subtitle(QStringLiteral("1"), {}, {})} << QList<MediaTrack>{forced(subtitle({}, QStringLiteral("fr"), QStringLiteral("F")))}
            << QStringList{QStringLiteral("s1 fr/F forced")};
        // Two subtitles face one declared one, so place proves nothing, and German matches no
        // declared language. A guess could put a wrong name on a track, so both stay bare.
        QTest::newRow("no languages and the counts differ: as they were") << QList<MediaTrack>{
            subtitle(QStringLiteral("1"), {}, {}), subtitle(QStringLiteral("2"), QStringLiteral("de"), {})} << declared
            << QStringList{QStringLiteral("s1 /"), QStringLiteral("s2 de/")};
        QTest::newRow("nothing declared") << QList<MediaTrack>{audio(QStringLiteral("1"), QStringLiteral("en"), {})}
            << QList<MediaTrack>{} << QStringList{QStringLiteral("a1 en/")};
        // clang-format on
    }
    void addsDeclaredTracks() {
        QFETCH(QList<MediaTrack>, own);
        QFETCH(QList<MediaTrack>, declared);
        QFETCH(QStringList, merged);
        QCOMPARE(described(withDeclaredTracks(own, declared)), merged);
    }

    // The built-in engine's streams follow the manifest: its declared tracks
    // are laid over them in order, only where the counts and languages agree;
    // names tell kinds either way.
    void laysDeclaredTracksInOrder_data() {
        QTest::addColumn<QList<MediaTrack>>("own");
        QTest::addColumn<QList<MediaTrack>>("declared");
        QTest::addColumn<QStringList>("merged");
        const auto hi = [](MediaTrack t) {
            t.hearingImpaired = true;
            return t;
        };
        // In the first row the English name replaces "audio_0", but the language stays "eng" as
        // the engine wrote it. The second declared track has no name, so "audio_1" stays while the
        // missing language and the commentary flag are filled in. This differs from
        // withDeclaredTracks, where a name from the engine wins.
        const QList<MediaTrack> declared{audio({}, QStringLiteral("en"), QStringLiteral("English"), true),
                                         commentary(audio({}, QStringLiteral("en"), {})),
                                         hi(subtitle({}, QStringLiteral("fr"), QStringLiteral("Français")))};
        // clang-format off
        QTest::newRow("in order: declared names replace the engine's, flags added") << QList<MediaTrack>{
            audio(QStringLiteral("1"), QStringLiteral("eng"), QStringLiteral("audio_0")), audio(QStringLiteral("2"), {}, QStringLiteral("audio_1")),
            subtitle(QStringLiteral("3"), QStringLiteral("fre"), {})} << declared << QStringList{
            QStringLiteral("a1 eng/English default"), QStringLiteral("a2 en/audio_1 commentary"),
            QStringLiteral("s3 fre/Français hi")};
        // The audio counts agree, but "de" faces "en" in the first place, so the order can't be
        // relied on and no audio track is touched, not even the second, whose language would
        // match. Subtitles are judged separately and still get theirs.
        QTest::newRow("a language that disagrees: the kind as it was") << QList<MediaTrack>{
            audio(QStringLiteral("1"), QStringLiteral("de"), {}), audio(QStringLiteral("2"), QStringLiteral("en"), {}),
            subtitle(QStringLiteral("3"), QStringLiteral("fr"), {})} << declared << QStringList{
            QStringLiteral("a1 de/"), QStringLiteral("a2 en/"), QStringLiteral("s3 fr/Français hi")};
        // One audio track faces two, and two subtitles face one, so nothing is laid over either
        // kind. The flags in the result come from the names in the second step alone.
        QTest::newRow("counts differ: as they were, kinds from names") << QList<MediaTrack>{
            audio(QStringLiteral("1"), QStringLiteral("en"), QStringLiteral("Director's Commentary")),
            subtitle(QStringLiteral("3"), QStringLiteral("en"), QStringLiteral("English SDH")),
            subtitle(QStringLiteral("4"), QStringLiteral("fr"), QStringLiteral("Forced"))} << declared << QStringList{
            QStringLiteral("a1 en/Director's Commentary commentary"), QStringLiteral("s3 en/English SDH hi"),
            QStringLiteral("s4 fr/Forced forced")};
        // clang-format on
    }
    void laysDeclaredTracksInOrder() {
        QFETCH(QList<MediaTrack>, own);
        QFETCH(QStringList, merged);
        QFETCH(QList<MediaTrack>, declared);
        // The order matters: declared names are laid over first, then the kinds are read from
        // whatever name a track ended up with. The other way round, a kind told by a declared name
        // would be missed.
        QList<MediaTrack> tracks = withDeclaredTracksInOrder(own, declared);
        for (MediaTrack &track : tracks)
            track = withKindsFromName(std::move(track));
        QCOMPARE(described(tracks), merged);
    }
};

// Supplies main() and runs the class. The moc output has to be included after it because a class
// with Q_OBJECT is defined in a .cpp, and its meta-object code needs to see that definition.
QTEST_MAIN(TestTracks)
#include "tst_tracks.moc"
