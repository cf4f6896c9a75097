#pragma once

#include <QCoro/QCoroTask>

namespace kivo::platform {

// Keeps the display awake while held. Releasing an unheld lock does nothing.
class WakeLock {
public:
    virtual ~WakeLock() = default;
    virtual QCoro::Task<> acquire() = 0;
    virtual QCoro::Task<> release() = 0;
    virtual bool isHeld() const = 0;
};

} // namespace kivo::platform
