#pragma once

#include "core/Scope.h"

#include <QObject>
#include <memory>

namespace kivo::core {

// Ties a controller's stateChanged signal to its provider, so watchers and
// dependents hear of each new state. Returns the controller.
template<typename Controller>
std::shared_ptr<Controller> notifying(Ref &ref, std::shared_ptr<Controller> controller) {
    QObject::connect(controller.get(), &Controller::stateChanged, controller.get(), ref.notifier());
    return controller;
}

} // namespace kivo::core
