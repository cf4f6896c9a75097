#pragma once

// What the accessibility layer tells a screen reader of QML items, for Qt
// Quick tests (set as the context property `AccessibleProbe`): an item's
// role, name, description and states as its QAccessibleInterface gives
// them, and the focus announcements (QAccessible::Focus events) made while
// recording. The first recording switches accessibility on for the rest of
// the process and routes every update to the probe instead of the platform
// bridge.

#include <QObject>
#include <QStringList>

namespace kivo::test {

class AccessibleProbe : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AccessibleProbe() override;

    // The role's name as QAccessible spells it ("Button", "Dialog"), or
    // empty when the item has no accessible interface.
    Q_INVOKABLE QString role(QObject *item) const;
    Q_INVOKABLE QString name(QObject *item) const;
    Q_INVOKABLE QString description(QObject *item) const;
    // The states that are set, of: focusable, focused, checkable, checked,
    // pressed, selectable, selected, disabled, invisible.
    Q_INVOKABLE QStringList states(QObject *item) const;

    // Starts recording focus announcements afresh, switching accessibility
    // on first as a screen reader would (the bus's IsEnabled); false when
    // it did not come on.
    Q_INVOKABLE bool record();
    // Stops recording; what was recorded stays.
    Q_INVOKABLE void stop();
    // Each focus announcement so far as "OBJECT NAME: ACCESSIBLE NAME", of
    // the object the event names.
    Q_INVOKABLE QStringList announced() const { return m_announced; }

private:
    QStringList m_announced;
};

} // namespace kivo::test
