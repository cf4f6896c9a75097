/*
 * Keeps the audio and subtitle rows in step with the current engine's tracks and applies the
 * remembered choice once to each engine. The tracks (onTracks) and the recalled memory (recall)
 * may arrive in either order; both paths end in applyRemembered, which acts only when it has the
 * two. A viewer's pick goes through choose, which tells the engine, updates the held choice and
 * stores it. The selected marks are not set there: they follow from what the engine reports next.
 */
#include "playback/TrackChooser.h"

#include "playback/EngineHost.h"
#include "playback/Log.h"

#include <QCoreApplication>

namespace kivo::playback {

int TrackListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant TrackListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case LabelRole:
        return row.label;
    case SelectedRole:
        return row.selected;
    case LanguageRole:
        return row.language;
    default:
        return {};
    }
}

QHash<int, QByteArray> TrackListModel::roleNames() const {
    return {{LabelRole, "label"}, {SelectedRole, "isSelected"}, {LanguageRole, "language"}};
}

// With rows but none selected, row 0 stands in, so -1 means an empty list.
int TrackListModel::selectedRow() const {
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].selected)
            return int(i);
    return m_rows.isEmpty() ? -1 : 0;
}

// Changes the rows in place instead of resetting the model, so views keep the rows that stay the
// same. The shared length is compared row by row, then the tail is removed or added. Going from
// four rows to two compares rows 0 and 1 and removes rows 2 to 3, both ends included.
void TrackListModel::setRows(const QList<Row> &rows) {
    // Taken before any change, so that one comparison at the end decides whether the selected row
    // moved.
    const int before = selectedRow();
    const qsizetype common = std::min(m_rows.size(), rows.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (m_rows[i] == rows[i])
            continue;
        m_rows[i] = rows[i];
        Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
    if (rows.size() < m_rows.size()) {
        beginRemoveRows({}, int(rows.size()), int(m_rows.size() - 1));
        m_rows.resize(rows.size());
        endRemoveRows();
        Q_EMIT countChanged();
    } else if (rows.size() > m_rows.size()) {
        beginInsertRows({}, int(m_rows.size()), int(rows.size() - 1));
        m_rows.append(rows.mid(m_rows.size()));
        endInsertRows();
        Q_EMIT countChanged();
    }
    if (selectedRow() != before)
        Q_EMIT selectedRowChanged();
}

TrackChooser::TrackChooser(EngineHost *host, QObject *parent) : QObject(parent), m_host(host) {
    connect(host, &EngineHost::tracksChanged, this, &TrackChooser::onTracks);
    connect(host, &EngineHost::engineChanged, this, &TrackChooser::onTracks);
}

TrackChooser::~TrackChooser() = default;

void TrackChooser::setMemory(std::shared_ptr<TrackMemory> memory, QString key) {
    // A recall still waiting for an earlier key must not overwrite the new one's state; recall
    // tests its guard on m_recalls after the wait.
    m_recalls.advance();
    m_memory = memory;
    m_key = key;
    m_remembered = {};
    // Without a memory there is nothing to wait for, so the next track report applies the defaults
    // at once. Clearing m_appliedTo lets an engine that was already handled be handled again.
    m_recalled = !memory;
    m_appliedTo = 0;
    if (memory)
        recall(std::move(memory), std::move(key));
}

QCoro::Task<> TrackChooser::recall(std::shared_ptr<TrackMemory> memory, QString key) {
    const core::LiveGuard alive(this, m_recalls);
    RememberedTracks remembered = co_await memory->recall(key);
    // This object may be gone or have moved on to another key after the wait, so no member is
    // touched before this test.
    if (!alive)
        co_return;
    m_remembered = std::move(remembered);
    // Must be set before applyRemembered, which returns early without it.
    m_recalled = true;
    Q_EMIT recalledChanged();
    applyRemembered();
}

void TrackChooser::onTracks() {
    const bool wasAvailable = available();
    PlaybackEngine *engine = m_host ? m_host->engine() : nullptr;
    const QList<MediaTrack> tracks = engine ? engine->tracks() : QList<MediaTrack>();
    QList<TrackListModel::Row> audioRows;
    QList<TrackListModel::Row> subtitleRows;
    bool subtitleShown = false;
    QStringList selected;
    for (const MediaTrack &track : tracks) {
        TrackListModel::Row row{trackLabel(track), track.language, track.selected, track};
        if (track.kind == TrackKind::Audio) {
            audioRows << row;
        } else {
            subtitleShown = subtitleShown || track.selected;
            subtitleRows << row;
        }
        if (track.selected)
            selected << describeTrack(track);
    }
    // The "Off" row carries no track, which is how choose recognises it. It is row 0 whenever the
    // stream has tracks, even audio ones alone, and is marked selected when no subtitle track is.
    if (!tracks.isEmpty())
        subtitleRows.prepend(
            {QCoreApplication::translate("TrackChooser", "Off"), QString(), !subtitleShown, std::nullopt});
    m_audio.setRows(audioRows);
    m_subtitles.setRows(subtitleRows);
    if (available() != wasAvailable)
        Q_EMIT availableChanged();
    if (engine && !tracks.isEmpty()) {
        if (!subtitleShown)
            selected << QStringLiteral("subtitle off");
        const QString line =
            QStringLiteral("player tracks (%1): %2")
                .arg(engine->kind() == PlayerPreference::MpvEngine ? QStringLiteral("mpv") : QStringLiteral("builtin"),
                     selected.join(QStringLiteral(" | ")));
        // Track reports can repeat with the same selection; the line is logged only when it
        // differs from the last one.
        if (line != m_logged) {
            m_logged = line;
            qCInfo(lcPlayback).noquote() << line;
        }
    }
    applyRemembered();
}

void TrackChooser::applyRemembered() {
    PlaybackEngine *engine = m_host ? m_host->engine() : nullptr;
    // An engine without tracks yet is left unmarked, so a later report can still apply the choice.
    // Once its id is stored, further reports from that engine change nothing, and a pick made
    // meanwhile stands.
    if (!m_recalled || !engine || engine->tracks().isEmpty() || m_appliedTo == engine->id())
        return;
    // Marked before any selectTrack call: if selecting makes the engine report its tracks,
    // onTracks leads back here and must find the work done.
    m_appliedTo = engine->id();
    const QList<MediaTrack> tracks = engine->tracks();
    for (const TrackKind kind : {TrackKind::Audio, TrackKind::Subtitle}) {
        const std::optional<QString> wanted =
            chooseTrack(tracks, kind, kind == TrackKind::Audio ? m_remembered.audio : m_remembered.subtitle);
        std::optional<QString> current;
        bool any = false;
        for (const MediaTrack &track : tracks) {
            if (track.kind != kind)
                continue;
            any = true;
            if (track.selected)
                current = track.id;
        }
        // Nothing is sent when the stream has no track of the kind or the wanted one already
        // plays. With subtitle "3" showing and none wanted, the call below passes nullopt and
        // turns it off; audio is not turned off this way.
        if (!any || wanted == current || (kind == TrackKind::Audio && !wanted))
            continue;
        qCInfo(lcPlayback).noquote() << "player tracks: applying" << (kind == TrackKind::Audio ? "audio" : "subtitle")
                                     << wanted.value_or(QStringLiteral("off"));
        engine->selectTrack(kind, wanted);
    }
}

void TrackChooser::chooseAudio(int row) {
    const QList<TrackListModel::Row> &rows = m_audio.rows();
    if (row < 0 || row >= rows.size() || !rows[row].track)
        return;
    choose(TrackKind::Audio, rows[row].track);
}

void TrackChooser::chooseSubtitle(int row) {
    const QList<TrackListModel::Row> &rows = m_subtitles.rows();
    if (row < 0 || row >= rows.size())
        return;
    // Unlike chooseAudio, a row without a track is passed on, since here it means "Off".
    choose(TrackKind::Subtitle, rows[row].track);
}

void TrackChooser::choose(TrackKind kind, const std::optional<MediaTrack> &track) {
    PlaybackEngine *engine = m_host ? m_host->engine() : nullptr;
    if (!engine)
        return;
    // Copied before selectTrack, because the track refers into the model's rows, which a track
    // report during that call could change.
    TrackPick pick = track ? TrackPick::of(*track) : TrackPick{true, {}, {}, false, false, false};
    qCInfo(lcPlayback).noquote() << "player tracks: chosen"
                                 << (track ? describeTrack(*track) : QStringLiteral("subtitle off"));
    engine->selectTrack(kind, track ? std::optional<QString>(track->id) : std::nullopt);
    // The held choice is updated even without a memory, so the next engine gets the viewer's
    // latest pick until setMemory clears it.
    if (kind == TrackKind::Audio)
        m_remembered.audio = pick;
    else
        m_remembered.subtitle = pick;
    if (m_memory)
        m_memory->remember(m_key, kind, pick);
}

} // namespace kivo::playback
