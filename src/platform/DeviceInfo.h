#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace kivo::platform {

struct DeviceDetails {
    QString computerName; // the name the user gave the computer
    QString hostName;     // the network host name
    QString systemGuid;   // the OS's stable machine identifier
};

class DeviceInfo {
public:
    virtual ~DeviceInfo() = default;
    virtual QCoro::Task<DeviceDetails> details() = 0;
};

} // namespace kivo::platform
