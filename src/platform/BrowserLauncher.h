#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>

namespace kivo::platform {

// Opens an address in the external browser; false when the system refused.
class BrowserLauncher {
public:
    virtual ~BrowserLauncher() = default;
    virtual QCoro::Task<bool> openUrl(QUrl url) = 0;
};

} // namespace kivo::platform
