/*
 * Turns a captured exception into text by rethrowing it; a null pointer gives empty text, a
 * non-standard exception a translated fallback.
 */
#include "core/AsyncValue.h"

#include <QCoreApplication>

namespace kivo::core {

QString errorText(std::exception_ptr error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QCoreApplication::translate("Errors", "Unknown error");
    }
}

} // namespace kivo::core
