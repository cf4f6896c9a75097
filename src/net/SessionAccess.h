#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace kivo::net {

// What the service client needs of the viewer's session. The account room
// implements it over the secure store.
class SessionAccess {
public:
    virtual ~SessionAccess() = default;

    // The bearer token of the held or stored session; empty when there is none.
    virtual QCoro::Task<QString> bearerToken() = 0;
    // The service rejected the session (401 or 403): forget it for good.
    // Returns at once; the erasure runs on by itself.
    virtual void sessionRejected() = 0;
};

} // namespace kivo::net
