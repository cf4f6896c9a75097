#include "core/Log.h"

#include "core/AsyncValue.h"

#include <QRegularExpression>

namespace kivo::core {

Q_LOGGING_CATEGORY(lcCore, "kivo.core", QtInfoMsg)

namespace {

// A URL with nothing that may carry a token.
QString withoutSecrets(QString url) {
    qsizetype query = url.indexOf(QLatin1Char('?'));
    if (const qsizetype fragment = url.indexOf(QLatin1Char('#')); fragment >= 0 && (query < 0 || fragment < query))
        query = fragment;
    if (query >= 0)
        url = url.left(query) + QStringLiteral("?…");
    const qsizetype authority = url.indexOf(QLatin1String("://")) + 3;
    qsizetype end = url.indexOf(QLatin1Char('/'), authority);
    if (end < 0)
        end = query >= 0 ? query : url.size();
    if (const qsizetype at = url.lastIndexOf(QLatin1Char('@'), end - 1); at >= authority)
        url.replace(authority, at - authority, QStringLiteral("…"));
    return url;
}

} // namespace

QString loggable(const QString &text) {
    // A URL runs from its scheme to the first space, quote or angle bracket;
    // punctuation that ends it belongs to the text around it.
    static const QRegularExpression url(QStringLiteral(R"re(\b[a-zA-Z][a-zA-Z0-9+.\-]*://[^\s"'<>]*)re"));
    static const QString closing = QStringLiteral(".,;:!)]}");
    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    for (auto it = url.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        qsizetype end = match.capturedEnd();
        while (end > match.capturedStart() && closing.contains(text.at(end - 1)))
            --end;
        out += QStringView(text).mid(done, match.capturedStart() - done);
        out += withoutSecrets(text.mid(match.capturedStart(), end - match.capturedStart()));
        done = end;
    }
    out += QStringView(text).mid(done);
    return out;
}

QString loggable(const std::exception_ptr &error) { return loggable(errorText(error)); }

} // namespace kivo::core
