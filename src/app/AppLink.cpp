/*
 * Turns link text into a checked request or a reason for refusal. parseAppLink() first tests the
 * raw text, then the parts of the parsed URL, and last the segments that the host calls for; the
 * first failed test ends it. A returned link therefore has a known target and names that passed
 * isName().
 */
#include "app/AppLink.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace kivo::app {
namespace {

constexpr qsizetype kMaxLinkLength = 512;

ParsedLink refused(QString reason) { return {std::nullopt, std::move(reason)}; }

// The first character must be a letter or digit, so "a-1" passes while "-a" and "_a" do not.
bool isName(const QString &text, int maxLength) {
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]*$"));
    return !text.isEmpty() && text.size() <= maxLength && name.match(text).hasMatch();
}

} // namespace

ParsedLink parseAppLink(const QString &text) {
    if (text.isEmpty())
        return refused(QStringLiteral("empty"));
    // Exactly 512 characters still pass. The limit is applied before the URL parser sees the text.
    if (text.size() > kMaxLinkLength)
        return refused(QStringLiteral("longer than %1 characters").arg(kMaxLinkLength));
    // Escapes are refused in the text as given: the URL parser would decode
    // some of them into the names.
    if (text.contains(QLatin1Char('%')))
        return refused(QStringLiteral("an escaped character"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return refused(QStringLiteral("not a URL"));
    if (url.scheme() != QLatin1String("kivo"))
        return refused(QStringLiteral("not a kivo:// link"));
    // QUrl reports -1 when the link names no port.
    if (!url.userInfo().isEmpty() || url.port() != -1)
        return refused(QStringLiteral("a user or a port"));
    if (url.hasQuery() || url.hasFragment())
        return refused(QStringLiteral("a query or a fragment"));
    // Encoded: a character outside the names' set stays visible as an escape.
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.startsWith(QLatin1Char('/')))
        return refused(QStringLiteral("no page"));
    // The leading slash is dropped first: "/movie/dune" gives "movie" and "dune". Empty parts are
    // kept, so "/movie/dune/" gives three segments and fails the count below.
    const QStringList segments = path.mid(1).split(QLatin1Char('/'));
    const QString host = url.host();

    if (host == QLatin1String("title")) {
        if (segments.size() != 2)
            return refused(QStringLiteral("a title link is kivo://title/<kind>/<slug>"));
        // Only the kind ignores letter case, so "xMovie" matches "xmovie"; the slug is passed on
        // as written.
        const QString kindText = segments[0].toLower();
        const auto kind = kindText == QLatin1String("movie")    ? catalog::MediaKind::Movie
                          : kindText == QLatin1String("series") ? catalog::MediaKind::Series
                          : kindText == QLatin1String("xmovie") ? catalog::MediaKind::XMovie
                                                                : catalog::MediaKind::Unknown;
        if (kind == catalog::MediaKind::Unknown)
            return refused(QStringLiteral("no such title kind"));
        if (!isName(segments[1], 128))
            return refused(QStringLiteral("not a slug"));
        AppLink link;
        link.target = AppLink::Target::Title;
        link.kind = kind;
        link.slug = segments[1];
        return {link, {}};
    }
    if (host == QLatin1String("live")) {
        if (segments.size() != 1)
            return refused(QStringLiteral("a live link is kivo://live/<id>"));
        if (!isName(segments[0], 64))
            return refused(QStringLiteral("not an event id"));
        AppLink link;
        link.target = AppLink::Target::Live;
        link.eventId = segments[0];
        return {link, {}};
    }
    return refused(QStringLiteral("no such page"));
}

QString describeLink(const AppLink &link) {
    // The target decides which fields are read: a live link leaves kind and slug at their
    // defaults, a title link leaves eventId empty.
    if (link.target == AppLink::Target::Live)
        return QStringLiteral("live ") + link.eventId;
    return QStringLiteral("title ") + catalog::mediaKindName(link.kind) + QLatin1Char('/') + link.slug;
}

} // namespace kivo::app
