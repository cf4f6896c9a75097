/*
 * Answers accessibility queries by asking Qt for the item's interface anew on each call, and
 * collects focus events through a process-wide update handler. record() points two file globals at
 * one probe and its list, installs the handler and waits for accessibility to come on; the handler
 * then appends to that list until stop() clears the globals. As there is one pair of globals, the
 * last probe to call record() gets the announcements.
 */
#include "support/AccessibleProbe.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QMetaEnum>

namespace kivo::test {
namespace {

// The update handler is a plain function without a context argument, so it reaches the recording
// probe's list through globals. Both pointers are set and cleared together.
AccessibleProbe *recording = nullptr;
QStringList *announcements = nullptr;

void onUpdate(QAccessibleEvent *event) {
    if (!announcements || event->type() != QAccessible::Focus)
        return;
    QAccessibleInterface *iface = event->accessibleInterface();
    const QString name = iface ? iface->text(QAccessible::Name) : QString();
    // An event without an object still gets a line: object playButton with the name Play gives
    // "playButton: Play", no object gives ": Play".
    QObject *object = event->object();
    *announcements << (object ? object->objectName() : QString()) + QStringLiteral(": ") + name;
}

QAccessibleInterface *interfaceOf(QObject *item) {
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

} // namespace

// announcements may point into this object, so it must be cleared before m_announced is destroyed.
AccessibleProbe::~AccessibleProbe() { stop(); }

QString AccessibleProbe::role(QObject *item) const {
    QAccessibleInterface *iface = interfaceOf(item);
    return iface ? QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(iface->role())) : QString();
}

QString AccessibleProbe::name(QObject *item) const {
    QAccessibleInterface *iface = interfaceOf(item);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QString AccessibleProbe::description(QObject *item) const {
    QAccessibleInterface *iface = interfaceOf(item);
    return iface ? iface->text(QAccessible::Description) : QString();
}

QStringList AccessibleProbe::states(QObject *item) const {
    QAccessibleInterface *iface = interfaceOf(item);
    if (!iface)
        return {};
    const QAccessible::State state = iface->state();
    QStringList out;
    auto add = [&out](bool set, const char *word) {
        if (set)
            out << QString::fromLatin1(word);
    };
    add(state.focusable, "focusable");
    add(state.focused, "focused");
    add(state.checkable, "checkable");
    add(state.checked, "checked");
    add(state.pressed, "pressed");
    add(state.selectable, "selectable");
    add(state.selected, "selected");
    add(state.disabled, "disabled");
    add(state.invisible, "invisible");
    return out;
}

bool AccessibleProbe::record() {
    m_announced.clear();
    recording = this;
    announcements = &m_announced;
    QAccessible::installUpdateHandler(onUpdate);
    if (!QAccessible::isActive()) {
        // As a screen reader does: the accessibility bus (started on
        // demand) told that assistive technology is on, which Qt's bridge
        // watches for.
        QDBusMessage enable =
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        // Properties.Set takes its value as a D-Bus variant, hence the QDBusVariant around the
        // bool.
        enable << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
               << QVariant::fromValue(QDBusVariant(true));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(enable);
        if (reply.type() == QDBusMessage::ErrorMessage)
            qWarning("the accessibility bus did not answer: %s", qPrintable(reply.errorMessage()));
        // Activation arrives through the event loop, so events are processed in slices of up to 50
        // ms, for about 10 seconds in all.
        const QDeadlineTimer deadline(10000);
        while (!QAccessible::isActive() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return QAccessible::isActive();
}

// The handler stays: once on, the bridge would otherwise send every later
// update of the process over the bus.
void AccessibleProbe::stop() {
    // Only the recorder may clear the globals: if A records and then B does, destroying A leaves
    // B's recording running.
    if (recording != this)
        return;
    recording = nullptr;
    announcements = nullptr;
}

} // namespace kivo::test
