/*
 * Passes valid URLs to the desktop's handler; an invalid one yields false at once.
 */
#include "platform/qt/DesktopBrowserLauncher.h"

#include <QDesktopServices>

namespace kivo::platform {

QCoro::Task<bool> DesktopBrowserLauncher::openUrl(QUrl url) {
    if (!url.isValid())
        co_return false;
    co_return QDesktopServices::openUrl(url);
}

} // namespace kivo::platform
