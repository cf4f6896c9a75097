/*
 * Keeps a text, a cursor and an open flag for a keyboard worked by selecting keys. One fixed list
 * of keys serves both as the model's rows and as the table press() looks its index up in, so the
 * two share one order. Each edit, from a key or from typed text, ends in setText(), which keeps
 * the cursor inside the text; the length limit is applied before that, by its callers.
 */
#include "ui/OnScreenKeyboard.h"

#include "ui/Log.h"

#include <algorithm>

namespace kivo::ui {

namespace {

QList<KeyboardKey> buildLayout() {
    QList<KeyboardKey> keys;
    const QString characters[] = {QStringLiteral("abcdefghij"), QStringLiteral("klmnopqrst"),
                                  QStringLiteral("uvwxyz-'.&"), QStringLiteral("1234567890")};
    int row = 0;
    for (const QString &line : characters) {
        for (int column = 0; column < line.size(); ++column)
            keys.append({KeyboardKeyKind::Character, line.at(column), row, column, 1, QString(line.at(column))});
        ++row;
    }
    // After the loop `row` is 4, the last row; the spans 4, 2, 2 and 2 fill its ten columns.
    keys.append({KeyboardKeyKind::Space, QChar(u' '), row, 0, 4, QStringLiteral("space")});
    keys.append({KeyboardKeyKind::Delete, {}, row, 4, 2, QStringLiteral("delete")});
    keys.append({KeyboardKeyKind::Clear, {}, row, 6, 2, QStringLiteral("clear")});
    keys.append({KeyboardKeyKind::Done, {}, row, 8, 2, QStringLiteral("done")});
    return keys;
}

QString keyLabel(const KeyboardKey &key) {
    switch (key.kind) {
    case KeyboardKeyKind::Character:
        return QString(key.character);
    case KeyboardKeyKind::Space:
        return OnScreenKeyboard::tr("Space");
    case KeyboardKeyKind::Delete:
        return OnScreenKeyboard::tr("Delete");
    case KeyboardKeyKind::Clear:
        return OnScreenKeyboard::tr("Clear");
    case KeyboardKeyKind::Done:
        return OnScreenKeyboard::tr("Done");
    }
    return {};
}

} // namespace

const QList<KeyboardKey> &keyboardLayout() {
    static const QList<KeyboardKey> layout = buildLayout();
    return layout;
}

bool opensKeyboard(int key, const QString &fieldText) {
    if (key == Qt::Key_Select)
        return true;
    // Trimmed, so a field holding only spaces counts as empty.
    return (key == Qt::Key_Return || key == Qt::Key_Enter) && fieldText.trimmed().isEmpty();
}

OnScreenKeyboard::OnScreenKeyboard(QObject *parent) : QAbstractListModel(parent) {}

int OnScreenKeyboard::rowCount(const QModelIndex &parent) const {
    // A flat list: only the invalid root index has rows.
    return parent.isValid() ? 0 : int(keyboardLayout().size());
}

QVariant OnScreenKeyboard::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const KeyboardKey &key = keyboardLayout().at(index.row());
    switch (role) {
    case KindRole:
        return QVariant::fromValue(key.kind);
    case LabelRole:
    case Qt::DisplayRole:
        return keyLabel(key);
    case NameRole:
        return key.name;
    case RowRole:
        return key.row;
    case ColumnRole:
        return key.column;
    case SpanRole:
        return key.span;
    default:
        return {};
    }
}

QHash<int, QByteArray> OnScreenKeyboard::roleNames() const {
    return {{KindRole, "kind"}, {LabelRole, "label"},   {NameRole, "name"},
            {RowRole, "row"},   {ColumnRole, "column"}, {SpanRole, "span"}};
}

void OnScreenKeyboard::setMaximumLength(int length) {
    length = std::max(0, length);
    if (length == m_maximumLength)
        return;
    m_maximumLength = length;
    Q_EMIT maximumLengthChanged();
    // Cuts from the end, and setText() pulls the cursor in: "abcdef" with the cursor at 6 and a
    // new limit of 4 becomes "abcd" with the cursor at 4.
    if (m_text.size() > length)
        setText(m_text.left(length), m_cursor);
}

void OnScreenKeyboard::show(const QString &text, int cursorPosition) {
    // The text is set before opening, so whoever reacts to openChanged() already reads the new
    // text and cursor.
    setText(text.left(m_maximumLength), cursorPosition);
    setOpen(true);
}

void OnScreenKeyboard::close() { setOpen(false); }

void OnScreenKeyboard::press(int index) {
    if (index < 0 || index >= keyboardLayout().size()) {
        qCWarning(lcUi, "on-screen keyboard: no key at %d", index);
        return;
    }
    const KeyboardKey &key = keyboardLayout().at(index);
    qCDebug(lcUi, "on-screen key: %s", qPrintable(key.name));
    switch (key.kind) {
    // The space key carries a blank as its character, so both kinds insert the same way.
    case KeyboardKeyKind::Character:
    case KeyboardKeyKind::Space:
        insert(QString(key.character));
        break;
    case KeyboardKeyKind::Delete:
        deleteBack();
        break;
    case KeyboardKeyKind::Clear:
        clear();
        break;
    case KeyboardKeyKind::Done:
        // Closed first, so that handlers of done() find the keyboard closed.
        setOpen(false);
        Q_EMIT done();
        break;
    }
}

// The result tells whether there was anything printable, not whether it fitted: at the length
// limit insert() adds nothing and this still returns true.
bool OnScreenKeyboard::type(const QString &typed) {
    QString printable;
    for (const QChar c : typed) {
        if (c.isPrint())
            printable.append(c);
    }
    if (printable.isEmpty())
        return false;
    insert(printable);
    return true;
}

bool OnScreenKeyboard::insert(const QString &characters) {
    const qsizetype room = m_maximumLength - m_text.size();
    if (room <= 0) {
        qCDebug(lcUi, "on-screen keyboard: the text is at its %d characters", m_maximumLength);
        return false;
    }
    // Takes as much as fits: with 98 of 100 characters used, typing five inserts the first two and
    // moves the cursor by two.
    const QString fits = characters.left(room);
    QString text = m_text;
    text.insert(m_cursor, fits);
    setText(text, m_cursor + int(fits.size()));
    return true;
}

bool OnScreenKeyboard::deleteBack() {
    if (m_cursor == 0)
        return false;
    QString text = m_text;
    // With the cursor at 3 in "abcd" this removes the "c", leaving "abd" and the cursor at 2.
    text.remove(m_cursor - 1, 1);
    setText(text, m_cursor - 1);
    return true;
}

void OnScreenKeyboard::clear() { setText({}, 0); }

// The one place that writes text and cursor. Both are stored before the single textChanged(),
// which notifies for both properties, so a listener never sees a new text with an old cursor. An
// unchanged pair emits nothing.
void OnScreenKeyboard::setText(const QString &text, int cursor) {
    cursor = std::clamp(cursor, 0, int(text.size()));
    if (text == m_text && cursor == m_cursor)
        return;
    m_text = text;
    m_cursor = cursor;
    Q_EMIT textChanged();
}

// Logs and signals only a real change, so closing a closed keyboard is silent.
void OnScreenKeyboard::setOpen(bool open) {
    if (open == m_open)
        return;
    m_open = open;
    qCInfo(lcUi, "on-screen keyboard: %s", open ? "open" : "closed");
    Q_EMIT openChanged();
}

} // namespace kivo::ui
