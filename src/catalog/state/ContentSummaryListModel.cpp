/*
 * Feeds views from a table of named roles, each with a function that reads its value from a
 * ContentSummary. The constructor hands the table and the identity rule to RecordListModel. Its
 * data() answers the roles, except that summary is answered here for a valid index, so that the
 * item shares the record instead of copying it.
 */
#include "catalog/state/ContentSummaryListModel.h"

#include "catalog/state/ContentSummaryItem.h"

namespace kivo::catalog {
namespace {

using Model = RecordListModel<ContentSummary>;

QVariant text(const std::optional<QString> &value) { return value.value_or(QString()); }

// The pointer to member picks the field, so one lambda serves the five match texts; a title
// without a match gives an empty string.
template<typename Field>
Model::Role matchText(const char *name, Field field) {
    return {name,
            [field](const ContentSummary &s) { return s.match ? text(s.match.value().*field) : QVariant(QString()); }};
}

// Order matters: summary must stay last, because summaryRoleOffset() takes the last position for
// it. With these 18 entries its offset is 17.
std::vector<Model::Role> roles() {
    return {
        {"id", [](const ContentSummary &s) { return QVariant(s.id); }},
        {"title", [](const ContentSummary &s) { return QVariant(s.title); }},
        {"kind", [](const ContentSummary &s) { return QVariant(mediaKindName(s.kind)); }},
        {"slug", [](const ContentSummary &s) { return text(s.slug); }},
        {"posterUrl", [](const ContentSummary &s) { return text(s.posterUrl); }},
        {"wideImageUrl", [](const ContentSummary &s) { return text(s.wideImageUrl); }},
        {"rating", [](const ContentSummary &s) { return text(s.rating); }},
        {"year", [](const ContentSummary &s) { return text(s.year); }},
        {"isPremium", [](const ContentSummary &s) { return QVariant(s.isPremium); }},
        {"isAdult", [](const ContentSummary &s) { return QVariant(s.isAdult); }},
        {"resolution", [](const ContentSummary &s) { return text(s.resolution); }},
        matchText("leagueTitle", &LiveMatchInfo::leagueTitle),
        matchText("homeTeamTitle", &LiveMatchInfo::homeTeamTitle),
        matchText("awayTeamTitle", &LiveMatchInfo::awayTeamTitle),
        matchText("homeTeamLogo", &LiveMatchInfo::homeTeamLogo),
        matchText("awayTeamLogo", &LiveMatchInfo::awayTeamLogo),
        {"matchTime",
         [](const ContentSummary &s) {
             return QVariant(s.match && s.match->matchTime ? *s.match->matchTime : QDateTime());
         }},
        // Answered by data() itself, which can share the row's record.
        {"summary", [](const ContentSummary &s) { return QVariant::fromValue(ContentSummaryItem(s)); }},
    };
}

// Slugs are compared as optionals, so an absent slug and an empty one make two different titles.
bool sameTitle(const ContentSummary &a, const ContentSummary &b) {
    return a.kind == b.kind && a.id == b.id && a.slug == b.slug;
}

// The summary role is the last one.
int summaryRoleOffset() {
    static const int offset = int(roles().size()) - 1;
    return offset;
}

} // namespace

ContentSummaryListModel::ContentSummaryListModel(QObject *parent) : Model(roles(), sameTitle, parent) {}

QVariant ContentSummaryListModel::data(const QModelIndex &index, int role) const {
    // The index is checked before at() uses its row. The item's pointer takes its ownership from
    // items() and its address from the row, so the record lives as long as the item does.
    if (role == firstRole() + summaryRoleOffset() &&
        checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant::fromValue(
            ContentSummaryItem(std::shared_ptr<const ContentSummary>(items(), &at(index.row()))));
    return Model::data(index, role);
}

} // namespace kivo::catalog
