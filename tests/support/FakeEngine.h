#pragma once

// A playback engine without media, for the player's tests: it opens at once
// (or fails, or waits), plays, pauses and seeks at the test's word, and
// reports what the test tells it to. A shared script holds what every engine
// the factory makes does, and what they were asked.

#include "playback/EngineHost.h"
#include "playback/PlaybackEngine.h"
#include "playback/PlayerRules.h"

#include <QCoro/QCoroSignal>
#include <QList>
#include <QPointer>

#include <memory>

namespace kivo::test {

class FakeEngineScript : public QObject {
    Q_OBJECT
public:
    // What an engine reports once it has opened.
    qint64 durationMs = 120000;
    QSize mpvVideoSize = QSize(640, 360);
    bool failMpv = false;
    bool failBuiltIn = false;
    // Openings wait for release() while set.
    bool holdOpen = false;
    // Engines open without reporting a position (not even the start's).
    bool silent = false;
    // The stream's tracks, reported once open.
    QList<playback::MediaTrack> tracks;

    // What the engines were given and asked.
    QList<QPointer<playback::PlaybackEngine>> engines;
    QList<playback::EngineMedia> opened;
    QList<qint64> seeks;
    // "audio:ID" or "subtitle:ID" ("subtitle:off" for none), in order.
    QStringList selections;

    playback::PlaybackEngine *current() const { return engines.isEmpty() ? nullptr : engines.last().data(); }
    void release() {
        holdOpen = false;
        Q_EMIT released();
    }
    // As new: the defaults above, nothing made or asked.
    void reset() {
        durationMs = 120000;
        mpvVideoSize = QSize(640, 360);
        failMpv = failBuiltIn = holdOpen = silent = false;
        engines.clear();
        opened.clear();
        seeks.clear();
        tracks.clear();
        selections.clear();
    }

    playback::EngineHost::EngineFactory factory();

Q_SIGNALS:
    void released();
};

class FakeEngine : public playback::PlaybackEngine {
    Q_OBJECT
public:
    FakeEngine(playback::PlayerPreference kind, FakeEngineScript *script) : m_kind(kind), m_script(script) {}

    playback::PlayerPreference kind() const override { return m_kind; }
    QCoro::Task<> open(playback::EngineMedia media, QQuickItem *) override {
        const QPointer<FakeEngineScript> script(m_script);
        const QPointer<FakeEngine> alive(this);
        script->opened << media;
        while (script && script->holdOpen)
            co_await qCoro(script.data(), &FakeEngineScript::released);
        if (!alive || !script || isReleased())
            throw playback::EngineStartError("released while opening");
        const bool mpv = m_kind == playback::PlayerPreference::MpvEngine;
        if (mpv ? script->failMpv : script->failBuiltIn)
            throw playback::EngineStartError("the fake engine was told to fail");
        setDuration(script->durationMs);
        if (media.startPositionMs && !script->silent)
            if (const auto at = playback::startSeekTarget(*media.startPositionMs, script->durationMs))
                setPosition(*at);
        if (mpv)
            setVideoSize(script->mpvVideoSize);
        setTracks(script->tracks);
        setPlaying(true);
    }
    void play() override { setPlaying(true); }
    void pause() override { setPlaying(false); }
    void seek(qint64 positionMs) override {
        if (m_script)
            m_script->seeks << positionMs;
        setPosition(positionMs);
    }
    void setFit(playback::PictureFit fit) override { m_fit = fit; }
    void selectTrack(playback::TrackKind kind, std::optional<QString> id) override {
        const bool audio = kind == playback::TrackKind::Audio;
        if (m_script)
            m_script->selections << (audio ? QStringLiteral("audio:") : QStringLiteral("subtitle:")) +
                                        id.value_or(QStringLiteral("off"));
        QList<playback::MediaTrack> list = tracks();
        for (playback::MediaTrack &track : list)
            if (track.kind == kind)
                track.selected = id && track.id == *id;
        setTracks(list);
    }
    void release() override { markReleased(); }

    playback::PictureFit fit() const { return m_fit; }

    using PlaybackEngine::reportError;
    using PlaybackEngine::setBuffering;
    using PlaybackEngine::setCompleted;
    using PlaybackEngine::setDuration;
    using PlaybackEngine::setPlaying;
    using PlaybackEngine::setPosition;
    using PlaybackEngine::setVideoSize;

private:
    playback::PlayerPreference m_kind;
    QPointer<FakeEngineScript> m_script;
    playback::PictureFit m_fit = playback::PictureFit::Contain;
};

inline playback::EngineHost::EngineFactory FakeEngineScript::factory() {
    return [this](playback::PlayerPreference kind) -> std::unique_ptr<playback::PlaybackEngine> {
        auto engine = std::make_unique<FakeEngine>(kind, this);
        engines << engine.get();
        return engine;
    };
}

} // namespace kivo::test
