#include "catalog/state/RecordListModel.h"

#include <algorithm>
#include <optional>

namespace kivo::catalog {
namespace {

enum class Step { Keep, Remove, Insert };

// Above this many removals and insertions in the changed middle of a list, the
// middle is replaced as a block instead of being matched item by item (which
// costs time and memory growing with the square of the edits).
constexpr qsizetype kMaxEdits = 256;

// Furthest x reached on each diagonal k = x - y after d edits; -1 where a
// diagonal cannot be reached inside the grid.
struct Frontier {
    qsizetype d = 0;
    std::vector<qsizetype> x;
    qsizetype at(qsizetype k) const { return k < -d || k > d ? -1 : x[std::size_t(k + d)]; }
};

// The move into diagonal k after d edits (d > 0): down (an insertion, x
// unchanged) or right (a removal, x + 1), whichever reaches further inside
// the n × m grid. Returns the x reached and whether it was an insertion, or
// nullopt when neither move stays inside.
std::optional<std::pair<qsizetype, bool>> move(const Frontier &prev, qsizetype k, qsizetype n, qsizetype m) {
    const qsizetype down = prev.at(k + 1);
    const qsizetype right = prev.at(k - 1);
    const bool downOk = down >= 0 && down - k <= m;
    const bool rightOk = right >= 0 && right + 1 <= n;
    if (downOk && (!rightOk || down >= right + 1))
        return std::pair(down, true);
    if (rightOk)
        return std::pair(right + 1, false);
    return std::nullopt;
}

// The shortest edit script turning old[0, n) into new[0, m) (Myers' greedy
// algorithm), or nullopt when it needs more than maxEdits removals and
// insertions.
template<typename Same>
std::optional<std::vector<Step>> shortestEdit(qsizetype n, qsizetype m, const Same &same, qsizetype maxEdits) {
    std::vector<Frontier> trace;
    const qsizetype limit = std::min(n + m, maxEdits);
    for (qsizetype d = 0; d <= limit; ++d) {
        Frontier cur{d, std::vector<qsizetype>(std::size_t(2 * d + 1), -1)};
        bool done = false;
        for (qsizetype k = -d; k <= d && !done; k += 2) {
            qsizetype x = 0;
            if (d > 0) {
                const auto step = move(trace.back(), k, n, m);
                if (!step)
                    continue;
                x = step->first;
            }
            qsizetype y = x - k;
            while (x < n && y < m && same(x, y)) {
                ++x;
                ++y;
            }
            cur.x[std::size_t(k + d)] = x;
            done = x == n && y == m;
        }
        trace.push_back(std::move(cur));
        if (!done)
            continue;

        // Walk back from the end, replaying each round's choice.
        std::vector<Step> steps;
        qsizetype x = n;
        qsizetype y = m;
        for (qsizetype e = d; e > 0; --e) {
            const qsizetype k = x - y;
            const auto [start, inserted] = *move(trace[std::size_t(e - 1)], k, n, m);
            steps.insert(steps.end(), std::size_t(x - start), Step::Keep);
            steps.push_back(inserted ? Step::Insert : Step::Remove);
            // Back to the end of the previous round, on diagonal k + 1 or k - 1.
            x = inserted ? start : start - 1;
            y = inserted ? start - k - 1 : start - k;
        }
        steps.insert(steps.end(), std::size_t(x), Step::Keep);
        std::reverse(steps.begin(), steps.end());
        return steps;
    }
    return std::nullopt;
}

} // namespace

RecordListModelBase::RecordListModelBase(QList<QByteArray> roleNames, QObject *parent)
    : QAbstractListModel(parent), m_roleNames(std::move(roleNames)) {}

int RecordListModelBase::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QHash<int, QByteArray> RecordListModelBase::roleNames() const {
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < m_roleNames.size(); ++i)
        names.insert(firstRole() + int(i), m_roleNames[i]);
    return names;
}

QVariantMap RecordListModelBase::get(int row) const {
    QVariantMap values;
    if (row < 0 || row >= rowCount())
        return values;
    const QModelIndex idx = index(row);
    for (qsizetype i = 0; i < m_roleNames.size(); ++i)
        values.insert(QString::fromUtf8(m_roleNames[i]), data(idx, firstRole() + int(i)));
    return values;
}

void RecordListModelBase::applyRows(std::shared_ptr<const void> owner, std::vector<const void *> rows) {
    // The previous records stay alive until the views have seen every step.
    const std::shared_ptr<const void> previous = std::exchange(m_owner, std::move(owner));
    const qsizetype n = qsizetype(m_rows.size());
    const qsizetype m = qsizetype(rows.size());

    qsizetype prefix = 0;
    while (prefix < n && prefix < m && sameIdentity(m_rows[prefix], rows[prefix]))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < n - prefix && suffix < m - prefix && sameIdentity(m_rows[n - 1 - suffix], rows[m - 1 - suffix]))
        ++suffix;
    const qsizetype oldMiddle = n - prefix - suffix;
    const qsizetype newMiddle = m - prefix - suffix;

    std::optional<std::vector<Step>> middle;
    if (oldMiddle > 0 && newMiddle > 0) {
        middle = shortestEdit(
            oldMiddle, newMiddle,
            [&](qsizetype i, qsizetype j) { return sameIdentity(m_rows[prefix + i], rows[prefix + j]); }, kMaxEdits);
    }
    if (!middle) {
        middle.emplace(std::size_t(oldMiddle), Step::Remove);
        middle->insert(middle->end(), std::size_t(newMiddle), Step::Insert);
    }

    const bool keepsAny = prefix + suffix > 0 || std::ranges::find(*middle, Step::Keep) != middle->end();
    if (!keepsAny && n > 0 && m > 0) {
        // Nothing in common: the list was replaced from the start.
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        if (n != m)
            Q_EMIT countChanged();
        return;
    }

    std::vector<Step> steps(std::size_t(prefix), Step::Keep);
    steps.insert(steps.end(), middle->begin(), middle->end());
    steps.insert(steps.end(), std::size_t(suffix), Step::Keep);

    std::vector<qsizetype> changed; // kept rows whose record changed value
    qsizetype row = 0;
    qsizetype next = 0; // index into rows
    for (std::size_t i = 0; i < steps.size();) {
        std::size_t j = i;
        while (j < steps.size() && steps[j] == steps[i])
            ++j;
        const qsizetype count = qsizetype(j - i);
        switch (steps[i]) {
        case Step::Keep:
            for (qsizetype r = 0; r < count; ++r) {
                const void *fresh = rows[std::size_t(next + r)];
                if (!sameValue(m_rows[std::size_t(row + r)], fresh))
                    changed.push_back(row + r);
                m_rows[std::size_t(row + r)] = fresh;
            }
            row += count;
            next += count;
            break;
        case Step::Remove:
            beginRemoveRows({}, int(row), int(row + count - 1));
            m_rows.erase(m_rows.begin() + row, m_rows.begin() + row + count);
            endRemoveRows();
            break;
        case Step::Insert:
            beginInsertRows({}, int(row), int(row + count - 1));
            m_rows.insert(m_rows.begin() + row, rows.begin() + next, rows.begin() + next + count);
            endInsertRows();
            row += count;
            next += count;
            break;
        }
        i = j;
    }

    for (std::size_t i = 0; i < changed.size();) {
        std::size_t j = i + 1;
        while (j < changed.size() && changed[j] == changed[j - 1] + 1)
            ++j;
        Q_EMIT dataChanged(index(int(changed[i])), index(int(changed[j - 1])));
        i = j;
    }
    if (n != m)
        Q_EMIT countChanged();
}

} // namespace kivo::catalog
