#pragma once

// Links into the app: "kivo://title/<kind>/<slug>" opens a title's detail
// page, "kivo://live/<id>" a live event's feed chooser. A link comes from
// outside (the command line, the desktop, another start handing it over) and
// is trusted in nothing: the whole of it is checked and anything else is
// refused with the reason, for the log.
//
// kind: "movie", "series" or "xMovie" (the kind names, in any letter case);
// slug: 1 to 128 of A-Z a-z 0-9 "-" "_", starting with a letter or digit;
// id: 1 to 64 of the same. No user, port, query or fragment; no percent
// escapes; nothing after the last segment (a trailing "/" included).

#include "catalog/model/MediaKind.h"

#include <QString>

#include <optional>

namespace kivo::app {

struct AppLink {
    enum class Target { Title, Live };
    Target target = Target::Title;
    catalog::MediaKind kind = catalog::MediaKind::Unknown; // a title's
    QString slug;                                          // a title's
    QString eventId;                                       // a live event's
    bool operator==(const AppLink &) const = default;
};

struct ParsedLink {
    std::optional<AppLink> link;
    QString rejection; // why there is no link (for the log)
};

// The link as a request, or why it is refused.
ParsedLink parseAppLink(const QString &text);

// "title movie/<slug>", "live <id>": the request in a log line.
QString describeLink(const AppLink &link);

} // namespace kivo::app
