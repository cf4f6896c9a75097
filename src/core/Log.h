#pragma once

#include <QLoggingCategory>
#include <QString>

#include <exception>

namespace kivo::core {

Q_DECLARE_LOGGING_CATEGORY(lcCore)

// A text for the log: every URL in it ("scheme://...") loses its query and
// fragment (for "?…") and the user name and password before its host (for
// "…@"), since URLs may carry access tokens there. The rest of the text is
// kept. Every log line that can hold a URL (an error text, an engine's
// message) passes through this.
QString loggable(const QString &text);
// The text of an error (core::errorText), for the log.
QString loggable(const std::exception_ptr &error);

} // namespace kivo::core
