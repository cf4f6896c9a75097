/*
 * Uses ownership of a bus name to decide whether this process is the one running instance. claim
 * gets the bus opened and passes on to claimOn, which exports the object, asks for the name and,
 * if another process owns it, sends that owner the links. Calls from later starts reach the
 * adaptor, which emits activated on its owner. m_connection is non-empty only from the grant of
 * the name until release.
 */
#include "platform/qt/SingleInstance.h"

#include "core/LiveGuard.h"
#include "platform/Log.h"
#include "platform/SessionBus.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFutureWatcher>

namespace kivo::platform {
namespace {

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kApplicationInterface = QStringLiteral("org.freedesktop.Application");
// RequestName: fail rather than queue; the answers for "this connection owns it".
constexpr uint kDoNotQueue = 4;
constexpr uint kPrimaryOwner = 1;
constexpr uint kAlreadyOwner = 4;

} // namespace

SingleInstance::SingleInstance(QString serviceName, QObject *parent)
    : QObject(parent), m_service(std::move(serviceName)) {
    // Owned by this object as its child, which is also how ExportAdaptors finds it in claimOn.
    new SingleInstanceAdaptor(this);
}

SingleInstance::~SingleInstance() { release(); }

QCoro::Task<SingleInstance::Role> SingleInstance::claim(QStringList links, std::chrono::milliseconds timeout) {
    const core::LiveGuard alive(this);
    QFuture<bool> opening = openSessionBus();
    if (!opening.isFinished()) {
        QFutureWatcher<bool> watcher;
        watcher.setFuture(opening);
        co_await qCoro(&watcher, &QFutureWatcherBase::finished, timeout);
        if (!alive)
            co_return Role::Alone;
        // The wait ends on the signal or on the time-out, and the future tells which. Without this
        // check, result() below would block the calling thread until the bus had opened.
        if (!opening.isFinished()) {
            qCWarning(lcPlatform) << "The session bus did not open in time: this start runs by itself";
            co_return Role::Alone;
        }
    }
    if (!opening.result())
        co_return Role::Alone;
    co_return co_await claimOn(QDBusConnection::sessionBus(), std::move(links), timeout);
}

QCoro::Task<SingleInstance::Role> SingleInstance::claimOn(QDBusConnection bus, QStringList links,
                                                          std::chrono::milliseconds timeout) {
    // Checked after each await below, before any member is used, because the object may be
    // destroyed while the coroutine is suspended.
    const core::LiveGuard alive(this);
    if (!bus.isConnected())
        co_return Role::Alone;
    // The limit applies to each call separately: at the default 2000 ms, asking for the name and
    // handing over can take up to 4000 ms together.
    const int timeoutMs = int(timeout.count());
    // The object first: a later start's call that follows the grant finds it.
    const bool registered = bus.registerObject(objectPath(), this, QDBusConnection::ExportAdaptors);
    QDBusMessage request =
        QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("RequestName"));
    request << m_service << kDoNotQueue;
    const QDBusMessage answer = co_await bus.asyncCall(request, timeoutMs);
    if (!alive)
        co_return Role::Alone;
    if (answer.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcPlatform).noquote() << "The app's name on the session bus was not granted:"
                                        << answer.errorMessage();
        if (registered)
            bus.unregisterObject(objectPath());
        co_return Role::Alone;
    }
    // A reply without arguments gives 0 here, which matches neither owner code and is treated as a
    // name owned elsewhere.
    const uint code = answer.arguments().value(0).toUInt();
    if (code == kPrimaryOwner || code == kAlreadyOwner) {
        if (!registered)
            qCWarning(lcPlatform) << "The app's path on the session bus is taken: later starts run by themselves";
        // Only the connection's name is kept; release looks the connection up again by it.
        m_connection = bus.name();
        qCInfo(lcPlatform).noquote() << "single instance: this start owns" << m_service;
        co_return Role::First;
    }
    // The object was exported ahead of the answer and serves no purpose without the name.
    if (registered)
        bus.unregisterObject(objectPath());

    // Another start owns the name: it takes the links and shows itself.
    QDBusMessage handover;
    if (links.isEmpty()) {
        handover =
            QDBusMessage::createMethodCall(m_service, objectPath(), kApplicationInterface, QStringLiteral("Activate"));
        // The empty map fills the platform data parameter; without it the call would not match the
        // adaptor's Activate slot.
        handover << QVariantMap();
    } else {
        handover =
            QDBusMessage::createMethodCall(m_service, objectPath(), kApplicationInterface, QStringLiteral("Open"));
        handover << links << QVariantMap();
    }
    const QDBusMessage reply = co_await bus.asyncCall(handover, timeoutMs);
    if (!alive)
        co_return Role::Alone;
    // A time-out also arrives as an error message, so a silent owner leads to Alone, not to an
    // exit with the links undelivered.
    if (reply.type() == QDBusMessage::ReplyMessage) {
        qCInfo(lcPlatform, "single instance: %d link(s) handed to the running start", int(links.size()));
        co_return Role::HandedOver;
    }
    qCWarning(lcPlatform, "The running Kivo TV did not answer (%s): this start runs by itself",
              qPrintable(reply.errorName()));
    co_return Role::Alone;
}

void SingleInstance::release() {
    // Empty for a start that never got the name, or has released it already, so the destructor can
    // call this in every case.
    if (m_connection.isEmpty())
        return;
    QDBusConnection bus(m_connection);
    m_connection.clear();
    if (!bus.isConnected())
        return;
    bus.unregisterObject(objectPath());
    QDBusMessage release =
        QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("ReleaseName"));
    release << m_service;
    // Sent without waiting for the reply, since this also runs from the destructor.
    bus.send(release);
}

void SingleInstanceAdaptor::Activate(const QVariantMap &) {
    qCInfo(lcPlatform) << "single instance: a later start asked to see the app";
    // Qt sends the D-Bus reply after this slot returns, so directly connected handlers run first,
    // within the time the later start is waiting in claimOn.
    Q_EMIT m_owner->activated({});
}

void SingleInstanceAdaptor::Open(const QStringList &uris, const QVariantMap &) {
    qCInfo(lcPlatform, "single instance: a later start handed over %d link(s)", int(uris.size()));
    Q_EMIT m_owner->activated(uris);
}

void SingleInstanceAdaptor::ActivateAction(const QString &, const QVariantList &, const QVariantMap &) {
    // The app has no desktop actions; the window comes up all the same.
    qCInfo(lcPlatform) << "single instance: a desktop action asked for; the app has none";
    // The action's name and parameters are ignored, and the empty list makes this the same as a
    // plain start.
    Q_EMIT m_owner->activated({});
}

} // namespace kivo::platform
