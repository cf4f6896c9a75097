/*
 * Builds the exception's one-line text once, at construction, so that what() can return a pointer
 * into a stored string without allocating.
 */
#include "net/ApiException.h"

namespace kivo::net {
namespace {

QString bodyText(const ApiBody &body) {
    if (!body || body->is_null())
        return QStringLiteral("null");
    if (body->is_string())
        return json::toQString(body->get_ref<const std::string &>());
    return json::dump(*body);
}

} // namespace

ApiException::ApiException(QString message, std::optional<int> statusCode, ApiBody body)
    : m_message(std::move(message)), m_statusCode(statusCode), m_body(std::move(body)) {
    // Runs in the body because toString() reads the three members initialised above; later calls
    // to what() only hand out this copy.
    m_what = toString().toStdString();
}

QString ApiException::toString() const {
    return QStringLiteral("ApiException(statusCode: ") +
           (m_statusCode ? QString::number(*m_statusCode) : QStringLiteral("null")) + QStringLiteral(", message: ") +
           m_message + QStringLiteral(", body: ") + bodyText(m_body) + QStringLiteral(")");
}

} // namespace kivo::net
