/*
 * Puts a player on the session bus and carries traffic both ways. Calls from the bus land in the
 * player adaptor, which forwards them to the player through the session. In the other direction,
 * each stateChanged from the player runs announceChanges, which compares the current values with
 * the last ones sent and signals only the differences. Nothing is announced until publish() has
 * set m_published, and the destructor undoes the registration under the same flag. The player
 * counts in milliseconds and the bus in microseconds, so times are converted on each crossing.
 */
#include "playback/MprisSession.h"

#include "core/LiveGuard.h"
#include "platform/SessionBus.h"
#include "playback/Log.h"
#include "playback/OnDemandPlayer.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QRegularExpression>

namespace kivo::playback {
namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
// RequestName: fail rather than queue; the answer for "now the owner".
constexpr uint kDoNotQueue = 4;
constexpr uint kPrimaryOwner = 1;
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// A track id: an object path whose last element is the content id with
// every character a path may not hold replaced.
QDBusObjectPath trackId(const QString &contentId) {
    // Only ASCII letters, digits and underscores may stand in a path element, so an id such as
    // "tt01:2:5" becomes "tt01_2_5".
    static const QRegularExpression invalid(QStringLiteral("[^A-Za-z0-9_]"));
    QString element = contentId;
    element.replace(invalid, QStringLiteral("_"));
    // An empty element would leave the path ending in a slash, which D-Bus does not accept as an
    // object path.
    if (element.isEmpty())
        element = QStringLiteral("none");
    return QDBusObjectPath(QStringLiteral("/tv/kivo/track/") + element);
}

} // namespace

QVariantMap mprisMetadata(const QString &contentId, const QString &title, const QString &posterUrl, qint64 durationMs) {
    QVariantMap metadata;
    // Wrapped as a QDBusObjectPath so that it travels as the D-Bus object path type, not as a
    // plain string.
    metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId(contentId)));
    metadata.insert(QStringLiteral("xesam:title"), title);
    if (!posterUrl.isEmpty())
        metadata.insert(QStringLiteral("mpris:artUrl"), posterUrl);
    // A length of zero or less counts as not known and the key is left out. 90000 ms goes out as
    // 90000000; widening to qlonglong also fixes the type sent as a 64-bit integer.
    if (durationMs > 0)
        metadata.insert(QStringLiteral("mpris:length"), qlonglong(durationMs) * 1000);
    return metadata;
}

QString mprisPlaybackStatus(bool playing) { return playing ? QStringLiteral("Playing") : QStringLiteral("Paused"); }

// The word before the number matters: an element of a bus name may not begin with a digit. Process
// 4242 gives a name ending in "instance4242".
QString mprisServiceName(qint64 pid) { return QStringLiteral("org.mpris.MediaPlayer2.kivotv.instance%1").arg(pid); }

// The adaptors are children of the session, which deletes them, and must exist before publish()
// registers the object with ExportAdaptors. State changes that arrive before publishing ends are
// dropped by announceChanges; publish() then records the values current at that time.
MprisSession::MprisSession(OnDemandPlayer *player) : m_player(player) {
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    connect(player, &OnDemandPlayer::stateChanged, this, &MprisSession::announceChanges);
    publish();
}

QCoro::Task<> MprisSession::publish() {
    const core::LiveGuard alive(this);
    // At once when the bus is open already; otherwise once a worker has
    // opened it, if this session is still wanted then.
    QFuture<bool> opening = platform::openSessionBus();
    const bool connected = co_await opening;
    // The session may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!alive)
        co_return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!connected || !bus.isConnected()) {
        qCDebug(lcPlayback) << "No session bus: the player is not published for media keys";
        co_return;
    }
    m_service = mprisServiceName(QCoreApplication::applicationPid());
    // The object is registered before the name is requested, so a client that sees the name appear
    // finds the path already answering.
    if (!bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcPlayback) << "The media player path is taken on the session bus; media keys will not reach it";
        co_return;
    }
    // The name is asked for without waiting: the UI thread never waits on
    // the bus. Until the answer comes, calls to the path are answered already.
    QDBusMessage request =
        QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("RequestName"));
    request << m_service << uint(kDoNotQueue);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(request), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [name = m_service](QDBusPendingCallWatcher *call) {
        const QDBusPendingReply<uint> reply = *call;
        if (reply.isError() || reply.value() != kPrimaryOwner)
            qCWarning(lcPlayback).noquote()
                << "The media player name" << name
                << "was not granted:" << (reply.isError() ? reply.error().message() : QStringLiteral("taken"));
        call->deleteLater();
    });
    // The last-sent values start from what a client can read now, so the first announcement holds
    // only what changed after publishing.
    m_published = true;
    m_lastStatus = playbackStatus();
    m_lastMetadata = metadata();
    m_lastCanSeek = m_player && m_player->durationMs() > 0;
    Q_EMIT published();
}

// An unpublished session must not unregister anything: the path may belong to another object in
// this process. The release is sent without waiting for its answer.
MprisSession::~MprisSession() {
    if (!m_published)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(kObjectPath);
    QDBusMessage release =
        QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("ReleaseName"));
    release << m_service;
    bus.send(release);
}

QVariantMap MprisSession::metadata() const {
    if (!m_player)
        return {};
    const auto &title = m_player->request().arguments;
    return mprisMetadata(title.contentId, title.title, title.posterUrl.value_or(QString()), m_player->durationMs());
}

QString MprisSession::playbackStatus() const { return mprisPlaybackStatus(m_player && m_player->playing()); }

// The position is not among the announced properties: clients read it when they need it, and
// seeked() reports jumps.
void MprisSession::announceChanges() {
    if (!m_published)
        return;
    QVariantMap changed;
    const QString status = playbackStatus();
    if (status != m_lastStatus) {
        m_lastStatus = status;
        changed.insert(QStringLiteral("PlaybackStatus"), status);
    }
    const QVariantMap data = metadata();
    if (data != m_lastMetadata) {
        m_lastMetadata = data;
        changed.insert(QStringLiteral("Metadata"), data);
    }
    const bool canSeek = m_player && m_player->durationMs() > 0;
    if (canSeek != m_lastCanSeek) {
        m_lastCanSeek = canSeek;
        changed.insert(QStringLiteral("CanSeek"), canSeek);
    }
    if (changed.isEmpty())
        return;
    // Qt's adaptors do not send PropertiesChanged by themselves, so the signal is built by hand.
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The last argument lists properties whose new value is not included; it is empty because each
    // changed value is sent along.
    signal << kPlayerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

void MprisSession::seeked(qint64 positionMs) {
    if (!m_published)
        return;
    // Emitting the adaptor's signal is enough: Qt relays it to the bus for the registered object.
    if (auto *adaptor = findChild<MprisPlayerAdaptor *>())
        Q_EMIT adaptor->Seeked(qlonglong(positionMs) * 1000);
}

qlonglong MprisPlayerAdaptor::position() const {
    OnDemandPlayer *player = m_session->player();
    return player ? qlonglong(player->positionMs()) * 1000 : 0;
}

bool MprisPlayerAdaptor::canSeek() const {
    OnDemandPlayer *player = m_session->player();
    return player && player->durationMs() > 0;
}

void MprisPlayerAdaptor::Pause() {
    if (OnDemandPlayer *player = m_session->player())
        player->pause();
}

void MprisPlayerAdaptor::PlayPause() {
    if (OnDemandPlayer *player = m_session->player())
        player->togglePlayPause();
}

void MprisPlayerAdaptor::Stop() {
    if (OnDemandPlayer *player = m_session->player())
        player->leave();
}

void MprisPlayerAdaptor::Play() {
    if (OnDemandPlayer *player = m_session->player())
        player->play();
}

// The offset is in microseconds and may be negative to go back. The integer division drops
// anything below a millisecond: 5000000 becomes 5000, and -1500 becomes -1.
void MprisPlayerAdaptor::Seek(qlonglong offset) {
    if (OnDemandPlayer *player = m_session->player())
        player->seekBy(double(offset / 1000));
}

// The comparison runs the current content id through trackId() again, so both sides have had the
// same characters replaced. A late request for an earlier title therefore does not move the new
// one.
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &track, qlonglong position) {
    OnDemandPlayer *player = m_session->player();
    // Ignored unless it names the current track, as MPRIS asks.
    if (!player || track != trackId(player->request().arguments.contentId) || position < 0)
        return;
    player->seekTo(double(position / 1000));
}

} // namespace kivo::playback
