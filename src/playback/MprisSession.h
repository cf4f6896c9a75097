#pragma once

// The open player on the session bus as an MPRIS media player
// (org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player at
// /org/mpris/MediaPlayer2), so keyboard media keys and the desktop's media
// widgets drive it. It is there while a player is open: the session
// registers once the session bus is open (at once when it is; the first
// opening of the bus runs on a worker, platform::openSessionBus) and leaves
// the bus in its destructor.
//
// Service name: org.mpris.MediaPlayer2.kivotv.instance<pid>, the form MPRIS
// gives players that may run more than once.

#include <QCoro/QCoroTask>
#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

namespace kivo::playback {

class OnDemandPlayer;

// The metadata of a title: track id, title, poster, and the length once it
// is known (in microseconds, as MPRIS counts).
QVariantMap mprisMetadata(const QString &contentId, const QString &title, const QString &posterUrl, qint64 durationMs);
// "Playing" or "Paused".
QString mprisPlaybackStatus(bool playing);
// The service name of a process.
QString mprisServiceName(qint64 pid);

class MprisSession : public QObject {
    Q_OBJECT
public:
    explicit MprisSession(OnDemandPlayer *player);
    ~MprisSession() override;

    // Whether the session is on the bus (false until the bus is open,
    // without a session bus, or when the name or the path are taken).
    bool isPublished() const { return m_published; }
    QString serviceName() const { return m_service; }

    OnDemandPlayer *player() const { return m_player; }
    QVariantMap metadata() const;
    QString playbackStatus() const;
    // Tells listeners that playback jumped.
    void seeked(qint64 positionMs);

Q_SIGNALS:
    void published();

private:
    QCoro::Task<> publish();
    void announceChanges();

    QPointer<OnDemandPlayer> m_player;
    QString m_service;
    bool m_published = false;
    QString m_lastStatus;
    QVariantMap m_lastMetadata;
    bool m_lastCanSeek = false;
};

class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(MprisSession *session) : QDBusAbstractAdaptor(session) {}
    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Kivo TV"); }
    QString desktopEntry() const { return QStringLiteral("tv.kivo.KivoTV"); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public Q_SLOTS:
    void Raise() {}
    void Quit() {}
};

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ no)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ yes)
public:
    explicit MprisPlayerAdaptor(MprisSession *session) : QDBusAbstractAdaptor(session), m_session(session) {}
    QString playbackStatus() const { return m_session->playbackStatus(); }
    double rate() const { return 1.0; }
    QVariantMap metadata() const { return m_session->metadata(); }
    double volume() const { return 1.0; }
    qlonglong position() const;
    bool no() const { return false; }
    bool yes() const { return true; }
    bool canSeek() const;

public Q_SLOTS:
    void Next() {}
    void Previous() {}
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath &trackId, qlonglong position);
    void OpenUri(const QString &) {}

Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    MprisSession *m_session;
};

} // namespace kivo::playback
