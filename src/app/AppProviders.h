#pragma once

#include "core/AsyncValue.h"
#include "core/Scope.h"

#include <QObject>

namespace kivo::app {

// May the app run on this device. Completes at once with true.
extern const core::FutureProvider<bool> deviceSupportProvider;

// Analytics slots: present, and yield nothing.
extern const core::Provider<std::shared_ptr<QObject>> analyticsProvider;
extern const core::Provider<std::shared_ptr<QObject>> analyticsObserverProvider;

} // namespace kivo::app
