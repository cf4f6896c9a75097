#include "app/AppProviders.h"

namespace kivo::app {

const FutureProvider<bool> deviceSupportProvider(
    QStringLiteral("deviceSupportProvider"),
    futureFactory<bool>([](Ref &) -> QCoro::Task<bool> { co_return true; }));

const Provider<std::shared_ptr<QObject>> analyticsProvider(
    QStringLiteral("analyticsProvider"), [](Ref &) { return std::shared_ptr<QObject>(); });

const Provider<std::shared_ptr<QObject>> analyticsObserverProvider(
    QStringLiteral("analyticsObserverProvider"), [](Ref &ref) {
        // No analytics client, no observer.
        if (!ref.watch(analyticsProvider))
            return std::shared_ptr<QObject>();
        return std::shared_ptr<QObject>();
    });

} // namespace kivo::app
