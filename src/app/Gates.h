#pragma once

#include "account/SessionState.h"
#include "core/AsyncValue.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace kivo::app {

// What the gates decide, as values the QML view switches on.
class GateScreens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Enumerations only")
public:
    enum class Device { Pending, Supported, Unsupported };
    Q_ENUM(Device)
    enum class Auth { Preparing, Login, Shell };
    Q_ENUM(Auth)
};

// Device gate: spinner while pending, the unsupported screen on an error or
// false, the next gate on true.
GateScreens::Device deviceGateScreen(const core::AsyncValue<bool> &support);
// Authentication gate: preparing while unknown or loading, then shell or login.
GateScreens::Auth authGateScreen(const account::SessionState &state);

} // namespace kivo::app
