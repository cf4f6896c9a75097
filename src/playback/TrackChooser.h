#pragma once

// A player's audio and subtitle tracks: what the engine in use reports,
// published as two lists for the track chooser ("Off" heads the subtitles),
// the viewer's choice sent to the engine and remembered (TrackMemory.h), and
// the remembered choice applied once to every engine that opens (the rule is
// chooseTrack in TrackChoice.h). Both players own one.
//
// It logs the tracks the engine selects ("player tracks (mpv): audio 2 fr
// 'Français' | subtitle 4 fr 'Français' forced"), which the journeys read.

#include "core/LiveGuard.h"
#include "playback/TrackChoice.h"
#include "playback/TrackMemory.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace kivo::playback {

class EngineHost;

// One list of the chooser; rows change by inserts, removes and data changes.
class TrackListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A track list belongs to a player")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    // The row of the selected track (the "Off" row when none is); -1 while
    // the list is empty.
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectedRowChanged)
public:
    enum Role { LabelRole = Qt::UserRole + 1, SelectedRole, LanguageRole };
    struct Row {
        QString label;
        QString language;
        bool selected = false;
        // The track; none for "Off".
        std::optional<MediaTrack> track;
        bool operator==(const Row &) const = default;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(const QList<Row> &rows);
    const QList<Row> &rows() const { return m_rows; }
    int selectedRow() const;

Q_SIGNALS:
    void countChanged();
    void selectedRowChanged();

private:
    QList<Row> m_rows;
};

class TrackChooser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A track chooser belongs to a player")
    Q_PROPERTY(kivo::playback::TrackListModel *audio READ audio CONSTANT)
    Q_PROPERTY(kivo::playback::TrackListModel *subtitles READ subtitles CONSTANT)
    // Anything to choose: the stream has tracks.
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
public:
    TrackChooser(EngineHost *host, QObject *parent = nullptr);
    ~TrackChooser() override;

    // Where the choices of the title playing are kept; set before the
    // engine starts (memory may be null: nothing is remembered).
    void setMemory(std::shared_ptr<TrackMemory> memory, QString key);

    TrackListModel *audio() { return &m_audio; }
    TrackListModel *subtitles() { return &m_subtitles; }
    bool available() const { return m_audio.rowCount() > 0 || m_subtitles.rowCount() > 1; }
    const RememberedTracks &remembered() const { return m_remembered; }
    // Whether the remembered choice was read (it applies once it is).
    bool recalled() const { return m_recalled; }

    // A row of the audio list, or of the subtitle list (row 0: "Off"):
    // selected on the engine and remembered.
    Q_INVOKABLE void chooseAudio(int row);
    Q_INVOKABLE void chooseSubtitle(int row);

Q_SIGNALS:
    void availableChanged();
    // The remembered choice was read.
    void recalledChanged();

private:
    QCoro::Task<> recall(std::shared_ptr<TrackMemory> memory, QString key);
    void onTracks();
    void applyRemembered();
    void choose(TrackKind kind, const std::optional<MediaTrack> &track);

    QPointer<EngineHost> m_host;
    TrackListModel m_audio;
    TrackListModel m_subtitles;
    std::shared_ptr<TrackMemory> m_memory;
    QString m_key;
    RememberedTracks m_remembered;
    bool m_recalled = false;
    // The engine the remembered choice was applied to.
    quint64 m_appliedTo = 0;
    QString m_logged;
    core::Epoch m_recalls;
};

} // namespace kivo::playback
