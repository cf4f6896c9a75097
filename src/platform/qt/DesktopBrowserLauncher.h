/*
 * Declares the launcher that opens URLs through the desktop's own handler.
 */
#pragma once

#include "platform/BrowserLauncher.h"

namespace kivo::platform {

class DesktopBrowserLauncher final : public BrowserLauncher {
public:
    QCoro::Task<bool> openUrl(QUrl url) override;
};

} // namespace kivo::platform
