#pragma once

// A list model for grids and rows over an immutable list of records.
//
// The model is handed a new list as a whole (shared_ptr<const vector<T>>) each
// time its source state changes, and turns the difference into row removals
// and insertions, so a view keeps its scroll position and focus:
//   - a longer list with the same beginning (a further page) is an append;
//   - records that came or went are removed or inserted where they were, found
//     by an identity test (for titles: kind, id and slug), in order;
//   - a record whose identity stays but whose value changed is a dataChanged;
//   - only a list that has nothing in common with the previous one (replaced
//     from the start) resets the model.
// Rows point into the lists they came from; the model keeps its current list
// alive and never copies records.

#include <QAbstractListModel>
#include <QByteArray>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kivo::catalog {

class RecordListModelBase : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    int rowCount(const QModelIndex &parent = {}) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }
    // The row's roles by name, for QML code that acts on a chosen row.
    Q_INVOKABLE QVariantMap get(int row) const;

Q_SIGNALS:
    void countChanged();

protected:
    explicit RecordListModelBase(QList<QByteArray> roleNames, QObject *parent);

    // Replaces the rows: `owner` keeps the records that `rows` point to alive.
    void applyRows(std::shared_ptr<const void> owner, std::vector<const void *> rows);
    const void *rowRecord(int row) const { return m_rows[std::size_t(row)]; }
    const std::shared_ptr<const void> &owner() const { return m_owner; }
    static int firstRole() { return Qt::UserRole + 1; }

    virtual bool sameIdentity(const void *a, const void *b) const = 0;
    virtual bool sameValue(const void *a, const void *b) const = 0;

private:
    QList<QByteArray> m_roleNames;
    std::shared_ptr<const void> m_owner;
    std::vector<const void *> m_rows;
};

template<typename T>
class RecordListModel : public RecordListModelBase {
public:
    using List = std::shared_ptr<const std::vector<T>>;
    struct Role {
        QByteArray name;
        std::function<QVariant(const T &)> value;
    };
    using Identity = std::function<bool(const T &, const T &)>;

    // `sameItem` tells whether two records are the same item (possibly with
    // changed values); without one, only equal records are.
    RecordListModel(std::vector<Role> roles, Identity sameItem = {}, QObject *parent = nullptr)
        : RecordListModelBase(names(roles), parent), m_roles(std::move(roles)), m_sameItem(std::move(sameItem)) {}

    void setItems(List items) {
        std::vector<const void *> rows;
        if (items) {
            rows.reserve(items->size());
            for (const T &item : *items)
                rows.push_back(&item);
        }
        applyRows(std::move(items), std::move(rows));
    }

    // The list currently shown (null before the first setItems).
    List items() const { return std::static_pointer_cast<const std::vector<T>>(owner()); }

    const T &at(int row) const { return *static_cast<const T *>(rowRecord(row)); }

    QVariant data(const QModelIndex &index, int role) const override {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const int r = role - firstRole();
        if (r < 0 || std::size_t(r) >= m_roles.size())
            return {};
        return m_roles[std::size_t(r)].value(at(index.row()));
    }

protected:
    bool sameIdentity(const void *a, const void *b) const override {
        const T &x = *static_cast<const T *>(a);
        const T &y = *static_cast<const T *>(b);
        return m_sameItem ? m_sameItem(x, y) : x == y;
    }
    bool sameValue(const void *a, const void *b) const override {
        return *static_cast<const T *>(a) == *static_cast<const T *>(b);
    }

private:
    static QList<QByteArray> names(const std::vector<Role> &roles) {
        QList<QByteArray> out;
        for (const Role &role : roles)
            out.append(role.name);
        return out;
    }

    std::vector<Role> m_roles;
    Identity m_sameItem;
};

} // namespace kivo::catalog
