#include "platform/qt/SystemDeviceInfo.h"

#include <QFile>
#include <QSysInfo>

namespace kivo::platform {
namespace {

// The user-facing computer name. On Linux that is the "pretty" host name of
// /etc/machine-info; elsewhere, and when it is not set, the host name.
QString prettyHostName() {
    QFile file(QStringLiteral("/etc/machine-info"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(QLatin1String("PRETTY_HOSTNAME="))) {
                QString value = line.mid(16);
                if (value.size() >= 2 && (value.startsWith(u'"') || value.startsWith(u'\'')))
                    value = value.mid(1, value.size() - 2);
                return value;
            }
        }
    }
    return {};
}

} // namespace

QCoro::Task<DeviceDetails> SystemDeviceInfo::details() {
    DeviceDetails d;
    d.hostName = QSysInfo::machineHostName();
    d.computerName = prettyHostName();
    if (d.computerName.isEmpty())
        d.computerName = d.hostName;
    d.systemGuid = QString::fromLatin1(QSysInfo::machineUniqueId());
    co_return d;
}

} // namespace kivo::platform
