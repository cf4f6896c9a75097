#pragma once

#include "account/UserProfile.h"
#include "core/Scope.h"

#include <QAbstractListModel>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace kivo::app {

// The pages of the signed-in shell, in sidebar order.
class ShellPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Enumeration only")
public:
    enum class Page { Home, Search, Live, Movies, Series, WatchLater, Adult, Account };
    Q_ENUM(Page)
};
using ShellPage = ShellPages::Page;

// The sidebar's pages: all of them, without the adult page unless adult
// content is visible.
QList<ShellPage> shellPages(bool adultVisible);
// "Good morning" (5-11), "Good afternoon" (12-16), "Good evening" (17-20),
// else "Welcome back".
QString greetingForHour(int hour);
// The trimmed display name, or "Kivo Member" when it is empty or no one is
// signed in.
QString memberNameFor(const std::optional<account::UserProfile> &user);
// "Premium" or "Free" (also when no one is signed in).
QString planLabelFor(const std::optional<account::UserProfile> &user);
// The sidebar label of a page.
QString pageLabel(ShellPage page);

// Whether a key pressed in the shell opens the search page: none while a
// modal surface holds the focus (a sheet, a dialog, the on-screen
// keyboard); else the search key always, and `/` (without Ctrl, Alt or
// Meta) unless the focus is typing in a text field, where it is a
// character.
bool isSearchKey(int key, const QString &text, Qt::KeyboardModifiers modifiers, bool typing, bool modal);
// Whether `focusItem` is an editable text field or area.
bool takesTyping(const QObject *focusItem);
// Whether `focusItem` lies inside a visible focus trap (`Traversal.trap`).
bool insideTrap(const QObject *focusItem);

// The sidebar entries; rows come and go one at a time (the adult page), so
// the list keeps its scroll and focus.
class ShellEntryModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the shell")
public:
    enum Role { PageRole = Qt::UserRole + 1, LabelRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ShellPage> &pages() const { return m_pages; }
    void setPages(const QList<ShellPage> &pages);

private:
    QList<ShellPage> m_pages;
};

// What one shell shows: header texts, entries, the current page. Created
// by the shell screen; watches the session and adult mode and rebuilds its
// state when either changes. When the page shown vanishes (adult content
// hidden), the first entry lights up at once and its page follows on the
// next turn of the event loop. Page and entry changes are logged in kivo.app
// ("shell page: …", "shell entries: …").
class ShellController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the app")
    Q_PROPERTY(QString greeting READ greeting NOTIFY headerChanged)
    Q_PROPERTY(QString memberName READ memberName NOTIFY headerChanged)
    Q_PROPERTY(QString planLabel READ planLabel NOTIFY headerChanged)
    Q_PROPERTY(bool premium READ premium NOTIFY headerChanged)
    Q_PROPERTY(kivo::app::ShellEntryModel *entries READ entries CONSTANT)
    Q_PROPERTY(kivo::app::ShellPages::Page currentPage READ currentPage NOTIFY currentPageChanged)
    Q_PROPERTY(QString currentTitle READ currentTitle NOTIFY currentPageChanged)
    Q_PROPERTY(int highlightedIndex READ highlightedIndex NOTIFY highlightedIndexChanged)
public:
    // `hourNow` reads the local hour (tests pass their own clock).
    explicit ShellController(core::Scope *scope, std::function<int()> hourNow = {}, QObject *parent = nullptr);
    ~ShellController() override;

    QString greeting() const { return m_greeting; }
    QString memberName() const { return m_memberName; }
    QString planLabel() const { return m_planLabel; }
    bool premium() const { return m_premium; }
    ShellEntryModel *entries() const { return m_entries; }
    ShellPage currentPage() const { return m_current; }
    QString currentTitle() const { return pageLabel(m_current); }
    int highlightedIndex() const { return m_highlighted; }

    // Activation of the entry at `position` (0-based).
    Q_INVOKABLE void select(int position);
    // A key that no page took, with the item that has the focus: the
    // search key and `/` open the search page (`isSearchKey`); on the
    // search page they ask for its field (`searchFieldRequested`). True
    // when the key was taken.
    Q_INVOKABLE bool searchKey(int key, const QString &text, int modifiers, QObject *focusItem);

Q_SIGNALS:
    void headerChanged();
    void currentPageChanged();
    void highlightedIndexChanged();
    // The search key on the search page: focus to its field.
    void searchFieldRequested();

private:
    void rebuild();
    void setCurrent(ShellPage page);
    void setHighlighted(int index);

    core::Scope *m_scope;
    std::function<int()> m_hourNow;
    ShellEntryModel *m_entries;
    core::Subscription m_sessionWatch;
    core::Subscription m_adultWatch;
    QString m_greeting, m_memberName, m_planLabel;
    bool m_premium = false;
    ShellPage m_current = ShellPage::Home;
    int m_highlighted = 0;
    bool m_correctionPending = false;
};

} // namespace kivo::app
