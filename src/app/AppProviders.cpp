/*
 * Defines the device gate's answer and the two analytics slots, all with fixed results: the gate
 * completes with true and the slots hold null pointers. AppController watches the gate as a
 * future, so it goes through the same asynchronous path as a real check would.
 */
#include "app/AppProviders.h"

namespace kivo::app {

const core::FutureProvider<bool>
    deviceSupportProvider(QStringLiteral("deviceSupportProvider"),
                          core::futureFactory<bool>([](core::Ref &) -> QCoro::Task<bool> { co_return true; }));

const core::Provider<std::shared_ptr<QObject>> analyticsProvider(QStringLiteral("analyticsProvider"), [](core::Ref &) {
    return std::shared_ptr<QObject>();
});

// Watches the client instead of reading it once, which ties the observer to the client's current
// value.
const core::Provider<std::shared_ptr<QObject>> analyticsObserverProvider(QStringLiteral("analyticsObserverProvider"),
                                                                         [](core::Ref &ref) {
                                                                             // No analytics client, no observer.
                                                                             if (!ref.watch(analyticsProvider))
                                                                                 return std::shared_ptr<QObject>();
                                                                             return std::shared_ptr<QObject>();
                                                                         });

} // namespace kivo::app
