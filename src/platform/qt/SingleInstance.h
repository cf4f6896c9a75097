#pragma once

// One running Kivo TV per session. The first start owns the name
// "tv.kivo.KivoTV" on the session bus and answers, at /tv/kivo/KivoTV, the
// desktop's application interface (org.freedesktop.Application: Activate,
// Open with the links, ActivateAction). A later start finds the name taken,
// hands its links to the owner with Open (or Activate without links) and
// exits once the owner answered; when no owner answers within the time-out,
// or there is no session bus, it runs by itself without the name.
//
// Nothing waits on the UI thread: the bus is opened on a worker
// (platform::openSessionBus) and every call is asynchronous, under a
// time-out.

#include <QCoro/QCoroTask>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <chrono>

namespace kivo::platform {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        First,      // this start owns the name and takes the later starts' links
        HandedOver, // a running start took the links: this one should exit
        Alone,      // no bus, or nobody answered: run without the name
    };
    Q_ENUM(Role)

    static constexpr auto defaultTimeout = std::chrono::milliseconds(2000);

    explicit SingleInstance(QString serviceName = QStringLiteral("tv.kivo.KivoTV"), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Claims the name on the session bus, handing the links over when it is
    // taken. Each step (opening the bus, asking for the name, the owner's
    // answer) waits at most `timeout`.
    QCoro::Task<Role> claim(QStringList links, std::chrono::milliseconds timeout = defaultTimeout);
    // The same on a bus connection that is open already (tests: a second
    // connection stands for a second start).
    QCoro::Task<Role> claimOn(QDBusConnection bus, QStringList links,
                              std::chrono::milliseconds timeout = defaultTimeout);

    QString serviceName() const { return m_service; }
    static QString objectPath() { return QStringLiteral("/tv/kivo/KivoTV"); }

Q_SIGNALS:
    // A later start asked to see the app, with its links (none for a plain
    // start).
    void activated(const QStringList &links);

private:
    friend class SingleInstanceAdaptor;
    void release();

    QString m_service;
    QString m_connection; // the connection's name while this start owns the name
};

// org.freedesktop.Application on the first start's object.
class SingleInstanceAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit SingleInstanceAdaptor(SingleInstance *owner) : QDBusAbstractAdaptor(owner), m_owner(owner) {}

public Q_SLOTS:
    void Activate(const QVariantMap &platformData);
    void Open(const QStringList &uris, const QVariantMap &platformData);
    void ActivateAction(const QString &action, const QVariantList &parameter, const QVariantMap &platformData);

private:
    SingleInstance *m_owner;
};

} // namespace kivo::platform
