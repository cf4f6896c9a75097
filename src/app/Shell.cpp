/*
 * Derives the shell's sidebar entries, header texts and current page from the session and adult
 * mode. Each change of either runs rebuild(), which recomputes everything but touches the model
 * and emits signals only where a value differs. Selections and the search key go through
 * setCurrent(), which stores the page before it moves the highlight. The current page is kept as a
 * page, not a row, because rows shift when the adult page comes or goes. The free functions hold
 * the rules and keep no state of their own.
 */
#include "app/Shell.h"

#include "account/AccountProviders.h"
#include "account/ViewerPreferences.h"
#include "app/Log.h"
#include "ui/FocusNavigator.h"

#include <QMetaEnum>
#include <QQuickItem>
#include <QTime>
#include <QTimer>

namespace kivo::app {

QList<ShellPage> shellPages(bool adultVisible) {
    QList<ShellPage> pages{ShellPage::Home,   ShellPage::Search, ShellPage::Live,
                           ShellPage::Movies, ShellPage::Series, ShellPage::WatchLater};
    // Account stays last, so its row depends on this: 6 without the adult page, 7 with it.
    if (adultVisible)
        pages.append(ShellPage::Adult);
    pages.append(ShellPage::Account);
    return pages;
}

QString greetingForHour(int hour) {
    if (hour >= 5 && hour <= 11)
        return ShellController::tr("Good morning");
    if (hour >= 12 && hour <= 16)
        return ShellController::tr("Good afternoon");
    if (hour >= 17 && hour <= 20)
        return ShellController::tr("Good evening");
    return ShellController::tr("Welcome back");
}

QString memberNameFor(const std::optional<account::UserProfile> &user) {
    const QString name = user ? user->profile.displayName.trimmed() : QString();
    return name.isEmpty() ? ShellController::tr("Kivo Member") : name;
}

QString planLabelFor(const std::optional<account::UserProfile> &user) {
    return user && user->isPremium() ? ShellController::tr("Premium") : ShellController::tr("Free");
}

QString pageLabel(ShellPage page) {
    switch (page) {
    case ShellPage::Home:
        return ShellController::tr("Home");
    case ShellPage::Search:
        return ShellController::tr("Search");
    case ShellPage::Live:
        return ShellController::tr("Live");
    case ShellPage::Movies:
        return ShellController::tr("Movies");
    case ShellPage::Series:
        return ShellController::tr("Series");
    case ShellPage::WatchLater:
        return ShellController::tr("Watch Later");
    case ShellPage::Adult:
        return ShellController::tr("X Movies");
    case ShellPage::Account:
        return ShellController::tr("Account");
    }
    // Reached only by a value outside the enumeration; with no default case, the compiler can warn
    // about a page that has no label.
    return {};
}

bool isSearchKey(int key, const QString &text, Qt::KeyboardModifiers modifiers, bool typing, bool modal) {
    if (modal)
        return false;
    if (key == Qt::Key_Search)
        return true;
    // The typed text counts as well as the key code, for layouts that make the slash with another
    // key. Shift is not among the modifiers refused below, since such layouts may need it.
    if (key != Qt::Key_Slash && text != QStringLiteral("/"))
        return false;
    return !typing && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool takesTyping(const QObject *focusItem) {
    // Matched by class name because these Qt Quick classes have no public header; inherits() also
    // accepts their subclasses, such as the TextField and TextArea controls.
    if (!focusItem || !(focusItem->inherits("QQuickTextInput") || focusItem->inherits("QQuickTextEdit")))
        return false;
    return !focusItem->property("readOnly").toBool();
}

bool insideTrap(const QObject *focusItem) {
    // Climbs the visual parents from the focus item itself. A null or non-visual object ends the
    // loop at once and counts as outside.
    for (auto *item = qobject_cast<const QQuickItem *>(focusItem); item; item = item->parentItem()) {
        // With false, the lookup only finds an existing attached object and doesn't create one on
        // every ancestor.
        const auto *traversal =
            qobject_cast<ui::TraversalAttached *>(qmlAttachedPropertiesObject<ui::Traversal>(item, false));
        if (traversal && traversal->trap() && item->isVisible())
            return true;
    }
    return false;
}

int ShellEntryModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_pages.size()); }

QVariant ShellEntryModel::data(const QModelIndex &index, int role) const {
    // Also refuses rows out of range and indexes of another model, so at() below stays within the
    // list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const ShellPage page = m_pages.at(index.row());
    switch (role) {
    case PageRole:
        return QVariant::fromValue(page);
    case LabelRole:
    case Qt::DisplayRole:
        return pageLabel(page);
    default:
        return {};
    }
}

QHash<int, QByteArray> ShellEntryModel::roleNames() const { return {{PageRole, "page"}, {LabelRole, "label"}}; }

// Relies on the pages common to both lists having the same order: nothing is moved, so a reordered
// page would be inserted a second time. When the adult page appears, row 6 holds Account where
// Adult is wanted, Adult is inserted there, and Account then matches at row 7. Removal runs from
// the end so that the rows still to be checked keep their numbers.
void ShellEntryModel::setPages(const QList<ShellPage> &pages) {
    // Pages only come and go; the others keep their order. Apply removals,
    // then insertions, row by row.
    for (int i = int(m_pages.size()) - 1; i >= 0; --i) {
        if (!pages.contains(m_pages.at(i))) {
            beginRemoveRows({}, i, i);
            m_pages.removeAt(i);
            endRemoveRows();
        }
    }
    for (int i = 0; i < pages.size(); ++i) {
        if (i >= m_pages.size() || m_pages.at(i) != pages.at(i)) {
            beginInsertRows({}, i, i);
            m_pages.insert(i, pages.at(i));
            endInsertRows();
        }
    }
}

ShellController::ShellController(core::Scope *scope, std::function<int()> hourNow, QObject *parent)
    : QObject(parent), m_scope(scope), m_hourNow(std::move(hourNow)), m_entries(new ShellEntryModel(this)) {
    if (!m_hourNow)
        m_hourNow = [] { return QTime::currentTime().hour(); };
    // The watches only report changes; the direct rebuild() below fills the entries and header
    // before the constructor returns.
    m_sessionWatch = m_scope->watch(account::sessionProvider, [this] { rebuild(); });
    m_adultWatch = m_scope->watch(account::adultModeProvider, [this] { rebuild(); });
    rebuild();
}

ShellController::~ShellController() = default;

// The only place that reads the clock, so the greeting changes with the next session or adult-mode
// change, not on the hour.
void ShellController::rebuild() {
    const auto session = m_scope->read(account::sessionProvider)->state();
    const auto adult = m_scope->read(account::adultModeProvider)->state();
    const std::optional<account::UserProfile> user =
        session->session ? std::optional(session->session->user) : std::nullopt;

    const QList<ShellPage> pages = shellPages(account::adultAllowed(*adult));
    // Most session changes leave the pages alone; the comparison spares the model and the log
    // then.
    if (pages != m_entries->pages()) {
        QStringList labels;
        for (const ShellPage page : pages)
            labels << pageLabel(page);
        qCInfo(lcApp, "shell entries: %s", qPrintable(labels.join(QStringLiteral(", "))));
        m_entries->setPages(pages);
    }
    const auto at = pages.indexOf(m_current);
    if (at >= 0) {
        // The row is set again even when the page stays: with Account open, hiding the adult page
        // moves it from 7 to 6.
        setHighlighted(int(at));
    } else if (!m_correctionPending) {
        // The page shown has just gone (adult content hidden): the first
        // entry lights up now, and the first page follows after this frame.
        setHighlighted(0);
        m_correctionPending = true;
        // Checks again when it runs, because a selection may have changed the page or the adult
        // page may have returned; both are left as they are. The flag keeps further rebuilds in
        // the meantime from queuing a second correction.
        QTimer::singleShot(0, this, [this] {
            m_correctionPending = false;
            if (!m_entries->pages().contains(m_current))
                setCurrent(m_entries->pages().constFirst());
        });
    }

    const QString greeting = greetingForHour(m_hourNow());
    const QString name = memberNameFor(user);
    const QString plan = planLabelFor(user);
    const bool premium = user && user->isPremium();
    // The four values share one signal, so all are stored before it is emitted and a handler never
    // reads a mix of old and new.
    if (greeting != m_greeting || name != m_memberName || plan != m_planLabel || premium != m_premium) {
        m_greeting = greeting;
        m_memberName = name;
        m_planLabel = plan;
        m_premium = premium;
        Q_EMIT headerChanged();
    }
}

void ShellController::select(int position) {
    const auto &pages = m_entries->pages();
    if (position < 0 || position >= pages.size()) {
        qCWarning(lcApp, "shell: no entry at %d", position);
        return;
    }
    setCurrent(pages.at(position));
}

bool ShellController::searchKey(int key, const QString &text, int modifiers, QObject *focusItem) {
    if (!isSearchKey(key, text, Qt::KeyboardModifiers(modifiers), takesTyping(focusItem), insideTrap(focusItem)))
        return false;
    qCInfo(lcApp, "shell: search key");
    // setCurrent() would emit nothing for the page already shown, hence the separate signal.
    if (m_current == ShellPage::Search)
        Q_EMIT searchFieldRequested();
    else
        setCurrent(ShellPage::Search);
    return true;
}

// The page must be among the entries, or the highlight becomes -1. select() and the correction
// take it from the list, and Search is in every list shellPages() builds.
void ShellController::setCurrent(ShellPage page) {
    if (page == m_current) {
        setHighlighted(int(m_entries->pages().indexOf(page)));
        return;
    }
    m_current = page;
    qCInfo(lcApp, "shell page: %s", QMetaEnum::fromType<ShellPage>().valueToKey(int(page)));
    Q_EMIT currentPageChanged();
    setHighlighted(int(m_entries->pages().indexOf(page)));
}

void ShellController::setHighlighted(int index) {
    if (index == m_highlighted)
        return;
    m_highlighted = index;
    Q_EMIT highlightedIndexChanged();
}

} // namespace kivo::app
