/*
 * Shared helpers for the edges of a request: identifiers are encoded on the way out, text bodies
 * are refused on the way in, and a caught failure becomes a message for the viewer.
 */
#include "catalog/services/ServiceSupport.h"

#include "core/Json.h"
#include "net/ApiException.h"

#include <QCoreApplication>
#include <QUrl>

namespace kivo::catalog {

QString genericFailureText() {
    return QCoreApplication::translate("CatalogService", "Something went wrong. Please try again.");
}

QString pathSegment(const QString &identifier) {
    // Must be tested before encoding, since percent-encoding leaves dots as they are. By contrast
    // "a/b" becomes "a%2Fb".
    if (identifier == QLatin1String(".") || identifier == QLatin1String(".."))
        throw net::ApiException(QCoreApplication::translate("CatalogService", "Invalid identifier."));
    return QString::fromLatin1(QUrl::toPercentEncoding(identifier));
}

void refuseTextBody(const net::ApiBody &body, const char *what) {
    if (body && body->is_string())
        throw JsonTypeError(std::string(what) + " is not JSON");
}

QString failureMessage(std::exception_ptr error, const QString &fallback) {
    try {
        // Rethrowing is the way to learn the type of a stored exception; error must not be null.
        std::rethrow_exception(error);
    } catch (const net::ApiException &e) {
        return e.message();
    } catch (...) {
        return fallback;
    }
}

} // namespace kivo::catalog
