#pragma once

#include "app/AsyncValue.h"
#include "app/Scope.h"

#include <QObject>

namespace kivo::app {

// May the app run on this device. Completes at once with true.
extern const FutureProvider<bool> deviceSupportProvider;

// Analytics slots: present, and yield nothing.
extern const Provider<std::shared_ptr<QObject>> analyticsProvider;
extern const Provider<std::shared_ptr<QObject>> analyticsObserverProvider;

} // namespace kivo::app
