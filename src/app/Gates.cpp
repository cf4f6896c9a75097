/*
 * Maps the device check and the session state to the screens the gates choose; both functions are
 * pure and keep nothing between calls.
 */
#include "app/Gates.h"

namespace kivo::app {

GateScreens::Device deviceGateScreen(const core::AsyncValue<bool> &support) {
    if (support.isLoading())
        return GateScreens::Device::Pending;
    // The error test comes first, so value() is dereferenced only when there is no error.
    if (support.hasError() || !*support.value())
        return GateScreens::Device::Unsupported;
    return GateScreens::Device::Supported;
}

GateScreens::Auth authGateScreen(const account::SessionState &state) {
    using account::AuthStatus;
    if (state.status == AuthStatus::Unknown || state.isLoading)
        return GateScreens::Auth::Preparing;
    if (state.status == AuthStatus::Authenticated)
        return GateScreens::Auth::Shell;
    return GateScreens::Auth::Login;
}

} // namespace kivo::app
