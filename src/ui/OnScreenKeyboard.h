#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kivo::ui {

class KeyboardKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Enumeration only")
public:
    // What a key of the on-screen keyboard does to the text.
    enum class Kind { Character, Space, Delete, Clear, Done };
    Q_ENUM(Kind)
};
using KeyboardKeyKind = KeyboardKeys::Kind;

// One key of the grid: where it sits (row, column, and how many columns it
// spans) and what it does. `name` is the key's own word ("a", "7",
// "space", "delete"), for object names and the log.
struct KeyboardKey {
    KeyboardKeyKind kind = KeyboardKeyKind::Character;
    QChar character;
    int row = 0;
    int column = 0;
    int span = 1;
    QString name;
};

// The grid of a remote-driven keyboard, ten columns wide: three rows of
// letters with a few marks of titles, a row of digits, then space, delete,
// clear and done.
const QList<KeyboardKey> &keyboardLayout();
inline constexpr int keyboardColumns = 10;
inline constexpr int keyboardRows = 5;

// Whether a key pressed on the search field opens the keyboard: the select
// key always, Enter and Return only when the field is empty (with text they
// search it, as they always did).
bool opensKeyboard(int key, const QString &fieldText);

// The text an on-screen keyboard edits, and the keys as a list model (roles
// kind, label, name, row, column, span). Opened on a field's text and
// cursor, it inserts at the cursor and deletes before it, never beyond
// `maximumLength` characters; Clear empties the text, Done closes the
// keyboard and emits `done()`. The field follows `text` and
// `cursorPosition`. Opening and closing are logged in kivo.ui ("on-screen
// keyboard: open", "on-screen keyboard: closed"), each key at debug level
// ("on-screen key: …"); the keyboard journeys read them.
class OnScreenKeyboard : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(int cursorPosition READ cursorPosition NOTIFY textChanged)
    Q_PROPERTY(int maximumLength READ maximumLength WRITE setMaximumLength NOTIFY maximumLengthChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(int columns READ columns CONSTANT)
    Q_PROPERTY(int rows READ rows CONSTANT)

public:
    enum Role { KindRole = Qt::UserRole + 1, LabelRole, NameRole, RowRole, ColumnRole, SpanRole };

    explicit OnScreenKeyboard(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString text() const { return m_text; }
    int cursorPosition() const { return m_cursor; }
    int maximumLength() const { return m_maximumLength; }
    void setMaximumLength(int length);
    bool isOpen() const { return m_open; }
    int columns() const { return keyboardColumns; }
    int rows() const { return keyboardRows; }

    // Opens on the field's text with the cursor where the field has it
    // (kept within the text).
    Q_INVOKABLE void show(const QString &text, int cursorPosition);
    // Closes without `done()` (Escape, Back); the text stays as typed.
    Q_INVOKABLE void close();
    // The key at `index` of the layout was selected.
    Q_INVOKABLE void press(int index);
    // Text typed on a physical keyboard while a key has focus: its
    // printable characters are inserted. False when it had none.
    Q_INVOKABLE bool type(const QString &typed);
    // Deletes the character before the cursor; false at the start.
    Q_INVOKABLE bool deleteBack();
    // Whether `key` on a field holding `fieldText` opens the keyboard.
    Q_INVOKABLE bool opensOn(int key, const QString &fieldText) const { return opensKeyboard(key, fieldText); }

Q_SIGNALS:
    void textChanged();
    void maximumLengthChanged();
    void openChanged();
    // Done was selected; the keyboard has closed.
    void done();

private:
    bool insert(const QString &characters);
    void clear();
    void setText(const QString &text, int cursor);
    void setOpen(bool open);

    QString m_text;
    int m_cursor = 0;
    int m_maximumLength = 100;
    bool m_open = false;
};

} // namespace kivo::ui
