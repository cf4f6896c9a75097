#pragma once

// Small rules every catalogue service and state holder shares: the page size,
// how identifiers enter request paths, and how a failure becomes the text a
// screen shows.

#include "core/Outcome.h"
#include "net/ApiException.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <optional>

namespace kivo::catalog {

// Every paged list asks for 20 items; a list has more while a page is full.
inline constexpr int pageSize = 20;

// The wording for a failure that is not an ApiException.
QString genericFailureText();

// An identifier (slug, season id, actor slug, live id, watch-later id) as one
// percent-encoded path segment: "/", "?", "#", "%" and every other character
// outside the unreserved set are encoded, so the identifier cannot leave its
// segment. "." and ".." cannot be sent as a segment at all (every URL layer
// resolves them, encoded or not): they raise ApiException "Invalid
// identifier." and no request is made.
QString pathSegment(const QString &identifier);

// A body that is not JSON at all arrives as its text: a broken answer, not
// an empty list (shown as empty, it would tell the viewer there is nothing).
// Raises JsonTypeError naming `what` for such a body.
void refuseTextBody(const net::ApiBody &body, const char *what);

// The ApiException's message when the failure is one, otherwise `fallback`.
QString failureMessage(std::exception_ptr error, const QString &fallback);

using core::capture;
using core::Failure;
using core::failureOf;
using core::Outcome;

} // namespace kivo::catalog
