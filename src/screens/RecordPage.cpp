/*
 * Carries a page over one record from getting its scope to reading its lookup. startIn or
 * componentComplete sets the scope and then calls the subclass's start; readLookup turns a lookup
 * value into an area, through readFailure on errors. The set scope also marks the page as started,
 * which freezes its arguments.
 */
#include "screens/RecordPage.h"

#include "catalog/services/ServiceSupport.h"
#include "core/Log.h"
#include "net/ApiException.h"
#include "screens/Log.h"
#include "screens/PageScope.h"

namespace kivo::screens {

bool isNotFound(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const net::ApiException &e) {
        return e.statusCode() == 404;
    } catch (...) {
    }
    return false;
}

RecordPage::RecordPage(const char *page, QObject *parent) : QObject(parent), m_page(page) {}

void RecordPage::startIn(core::Scope *scope) {
    m_scope = scope;
    start();
}

void RecordPage::componentComplete() {
    // startIn has already run then, and start must not be called twice.
    if (m_scope)
        return;
    const QByteArray name = QByteArray(m_page) + " page";
    if (!adoptEngineScope(this, m_scope, name.constData())) {
        m_area = DetailArea::Failed;
        m_error = catalog::genericFailureText();
        notifyFilled();
        return;
    }
    start();
}

void RecordPage::retry() {
    // A page that found no scope has no lookup to drop, so its failure stays.
    if (m_scope && m_area == DetailArea::Failed) {
        qCInfo(lcScreens, "%s %s: retry", m_page, qPrintable(m_slug));
        invalidateLookup();
    }
}

// readLookup has cleared m_error by now, so NotFound leaves no failure text.
DetailArea RecordPage::readFailure(std::exception_ptr error, const QString &message) {
    if (isNotFound(error)) {
        qCInfo(lcScreens, "%s %s: the service does not know it", m_page, qPrintable(m_slug));
        return DetailArea::NotFound;
    }
    m_error = catalog::failureMessage(error, catalog::genericFailureText());
    qCWarning(lcScreens, "%s %s failed: %s", m_page, qPrintable(m_slug), qPrintable(core::loggable(message)));
    return DetailArea::Failed;
}

} // namespace kivo::screens
