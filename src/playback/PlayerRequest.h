#pragma once

// What a page pushes the on-demand player with: the title and the source to
// play (catalog::PlayerArguments) and, from the resume card only, where to
// start. Built in C++ by the pages' controllers and handed through QML as a
// value: Routes.push(playerPage, {request: controller.playerRequest(...)}).
// An episode opened from its series' page carries the series too, for Up
// next (UpNext.h).

#include "catalog/state/ResumeDecision.h"

#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace kivo::playback {

// Where an episode sits: its series, the index of its season among the
// series' seasons, and whether the viewer may play every episode.
struct EpisodeContext {
    std::shared_ptr<const catalog::ContentDetail> series;
    int seasonIndex = -1;
    bool isPremiumUser = false;
    bool operator==(const EpisodeContext &) const = default;
};

class PlayerRequest {
    Q_GADGET
    QML_VALUE_TYPE(playerRequest)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString contentId READ contentId CONSTANT)

public:
    PlayerRequest() = default;
    explicit PlayerRequest(catalog::PlayerArguments title, std::optional<qint64> startAtMs = std::nullopt,
                           EpisodeContext where = {})
        : arguments(std::move(title)), startPositionMs(startAtMs), episode(std::move(where)) {}

    catalog::PlayerArguments arguments;
    std::optional<qint64> startPositionMs;
    EpisodeContext episode;

    QString title() const { return arguments.title; }
    QString contentId() const { return arguments.contentId; }

    bool operator==(const PlayerRequest &) const = default;
};

} // namespace kivo::playback

Q_DECLARE_METATYPE(kivo::playback::PlayerRequest)
