// The on-screen keyboard without QML: its grid, what each key does to the
// text and cursor, the maximum length, physical typing, and which keys on
// the search field open it.

#include "ui/OnScreenKeyboard.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace kivo::ui;

namespace {

// Returns a key's position in the layout, the number that press() takes, or -1 when no key has
// that name.
int keyIndex(const QString &name) {
    const auto &keys = keyboardLayout();
    for (int i = 0; i < keys.size(); ++i) {
        if (keys.at(i).name == name)
            return i;
    }
    return -1;
}

// Presses the keys named in `names` (space separated, "_" for the space
// key).
void pressAll(OnScreenKeyboard &keyboard, const QString &names) {
    // The names are split at spaces, which is why the space key needs "_" as its sign: "s _ 2"
    // presses s, space and 2. Empty parts are skipped, so an empty string presses nothing.
    for (QString name : names.split(u' ', Qt::SkipEmptyParts)) {
        if (name == QStringLiteral("_"))
            name = QStringLiteral("space");
        const int index = keyIndex(name);
        // A failed check returns from this helper only. The calling test runs on with the
        // remaining keys not pressed, so the first message in the log is the one to look at.
        QVERIFY2(index >= 0, qPrintable(name));
        keyboard.press(index);
    }
}

} // namespace

class TstOnScreenKeyboard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every cell of the grid is covered by exactly one key; the letters,
    // digits and the four actions are there, each once.
    void gridIsFullAndComplete() {
        const auto &keys = keyboardLayout();
        QSet<QString> names;
        // Counts for each cell how many keys lie on it. After the loop 0 means a gap and 2 an
        // overlap, so comparing with rows of ones finds both.
        QList<QList<int>> cover(keyboardRows, QList<int>(keyboardColumns, 0));
        for (const KeyboardKey &key : keys) {
            QVERIFY2(!names.contains(key.name), qPrintable(key.name));
            names.insert(key.name);
            // The range checks must come before the counting loop, because row and column are used
            // there as indexes into cover.
            QVERIFY(key.row >= 0 && key.row < keyboardRows);
            QVERIFY(key.span >= 1 && key.column >= 0 && key.column + key.span <= keyboardColumns);
            for (int c = key.column; c < key.column + key.span; ++c)
                ++cover[key.row][c];
        }
        for (const auto &row : cover)
            QCOMPARE(row, QList<int>(keyboardColumns, 1));
        for (char16_t c = u'a'; c <= u'z'; ++c)
            QVERIFY(names.contains(QString(QChar(c))));
        for (char16_t c = u'0'; c <= u'9'; ++c)
            QVERIFY(names.contains(QString(QChar(c))));
        for (const char *action : {"space", "delete", "clear", "done"})
            QVERIFY2(names.contains(QLatin1String(action)), action);

        OnScreenKeyboard keyboard;
        // The model has one row for each key in layout order, so the result of keyIndex() serves
        // as a model row too.
        QCOMPARE(keyboard.rowCount(), keys.size());
        const QModelIndex done = keyboard.index(keyIndex(QStringLiteral("done")));
        QCOMPARE(keyboard.data(done, OnScreenKeyboard::LabelRole).toString(), QStringLiteral("Done"));
        QCOMPARE(keyboard.data(done, OnScreenKeyboard::KindRole).value<KeyboardKeyKind>(), KeyboardKeyKind::Done);
        QCOMPARE(keyboard.data(keyboard.index(keyIndex(QStringLiteral("q"))), OnScreenKeyboard::LabelRole).toString(),
                 QStringLiteral("q"));
    }

    // "cursor" is the value handed to show() and may lie outside the text; "cursorAfter" is the
    // position once all the keys are pressed.
    void editing_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursorAfter");
        // clang-format off
        QTest::newRow("letters, space and digits") << "" << 0 << "s i n t e l _ 2" << "sintel 2" << 8;
        // Position 4 is just after "big ". The five characters of "buck " go in there, which moves
        // the cursor to 4 + 5 = 9.
        QTest::newRow("typed at the cursor, not the end") << "big bunny" << 4 << "b u c k _" << "big buck bunny" << 9;
        QTest::newRow("delete before the cursor") << "abc" << 2 << "delete" << "ac" << 1;
        QTest::newRow("delete at the start does nothing") << "abc" << 0 << "delete" << "abc" << 0;
        // The cursor goes from 2 to 1 to 0, and the third press finds nothing left to remove.
        QTest::newRow("delete empties, then stops") << "ab" << 2 << "delete delete delete" << "" << 0;
        // Clearing also takes the cursor back to 0, so the final 3 is the length of "new" and not
        // the old position kept.
        QTest::newRow("clear, then type afresh") << "old text" << 3 << "clear n e w" << "new" << 3;
        // 99 is brought down to the length, 2, and the typed letter then makes it 3.
        QTest::newRow("cursor past the end is kept within") << "ab" << 99 << "c" << "abc" << 3;
        // -4 is raised to 0, so the letter goes in front and the cursor ends after it at 1.
        QTest::newRow("negative cursor is the start") << "ab" << -4 << "c" << "cab" << 1;
        QTest::newRow("marks of titles") << "" << 0 << "r o c k ' n & - ." << "rock'n&-." << 9;
        // clang-format on
    }
    void editing() {
        QFETCH(QString, start);
        QFETCH(int, cursor);
        QFETCH(QString, keys);
        OnScreenKeyboard keyboard;
        keyboard.show(start, cursor);
        QVERIFY(keyboard.isOpen());
        pressAll(keyboard, keys);
        QTEST(keyboard.text(), "text");
        QTEST(keyboard.cursorPosition(), "cursorAfter");
        // Editing keys, clear among them, leave the keyboard open.
        QVERIFY(keyboard.isOpen());
    }

    // The text never grows past the maximum length: keys and typing stop
    // there, a longer text opened is cut, and lowering the maximum cuts.
    void maximumLength() {
        OnScreenKeyboard keyboard;
        // The limit is set before the text is shown, so show() itself has to cut the eight letters
        // to five and bring the cursor from 8 to 5.
        keyboard.setMaximumLength(5);
        keyboard.show(QStringLiteral("abcdefgh"), 8);
        QCOMPARE(keyboard.text(), QStringLiteral("abcde"));
        QCOMPARE(keyboard.cursorPosition(), 5);
        // The spy is made after show() and so counts only what the key press causes: a refused key
        // must not announce a change.
        QSignalSpy changes(&keyboard, &OnScreenKeyboard::textChanged);
        pressAll(keyboard, QStringLiteral("x"));
        QCOMPARE(changes.count(), 0);
        pressAll(keyboard, QStringLiteral("delete delete"));
        // Two deletions leave "abc", so only "wx" of the four letters fits. Typing that is taken
        // in part still returns true.
        QVERIFY(keyboard.type(QStringLiteral("wxyz")));
        QCOMPARE(keyboard.text(), QStringLiteral("abcwx"));
        QCOMPARE(keyboard.cursorPosition(), 5);
        // Lowering the limit acts at once on the open text: "abcwx" becomes "ab" and the cursor
        // moves from 5 to 2.
        keyboard.setMaximumLength(2);
        QCOMPARE(keyboard.text(), QStringLiteral("ab"));
        QCOMPARE(keyboard.cursorPosition(), 2);
    }

    // A physical keyboard's text goes in whole, without control characters;
    // a key without text is not taken.
    void physicalTyping() {
        OnScreenKeyboard keyboard;
        keyboard.show(QString(), 0);
        QVERIFY(keyboard.type(QStringLiteral("Up/")));
        QVERIFY(!keyboard.type(QString()));
        // Text made up of control characters alone counts as no text: the call returns false and
        // "Up/" stays as it was.
        QVERIFY(!keyboard.type(QStringLiteral("\t\r\x1b")));
        QCOMPARE(keyboard.text(), QStringLiteral("Up/"));
        QVERIFY(keyboard.deleteBack());
        QCOMPARE(keyboard.text(), QStringLiteral("Up"));
    }

    // Done closes and says so; closing (Escape, Back) keeps the text and
    // says nothing; opening again starts from the field's text.
    void doneAndClose() {
        OnScreenKeyboard keyboard;
        QSignalSpy done(&keyboard, &OnScreenKeyboard::done);
        QSignalSpy open(&keyboard, &OnScreenKeyboard::openChanged);
        keyboard.show(QStringLiteral("up"), 2);
        pressAll(keyboard, QStringLiteral("done"));
        QVERIFY(!keyboard.isOpen());
        QCOMPARE(done.count(), 1);
        // openChanged is sent on opening and on closing, so one round gives two signals.
        QCOMPARE(open.count(), 2);
        keyboard.show(QStringLiteral("up"), 2);
        keyboard.close();
        keyboard.close();
        QCOMPARE(done.count(), 1);
        // The second close() finds the keyboard closed already and sends nothing, so two rounds
        // give four signals and not five.
        QCOMPARE(open.count(), 4);
        QCOMPARE(keyboard.text(), QStringLiteral("up"));
        keyboard.show(QStringLiteral("other"), 1);
        QCOMPARE(keyboard.text(), QStringLiteral("other"));
        QCOMPARE(keyboard.cursorPosition(), 1);
        // The expected warning has to be announced before the press that causes it; the test fails
        // if it does not come.
        QTest::ignoreMessage(QtWarningMsg, "on-screen keyboard: no key at 99");
        keyboard.press(99);
    }

    void opensOnTheField_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("fieldText");
        QTest::addColumn<bool>("opens");
        // clang-format off
        QTest::newRow("select key, empty field") << int(Qt::Key_Select) << "" << true;
        QTest::newRow("select key, with text") << int(Qt::Key_Select) << "up" << true;
        QTest::newRow("Return, empty field") << int(Qt::Key_Return) << "" << true;
        // Return and Enter open the keyboard only when the field is blank, and a field of spaces
        // counts as blank. The select key opens it whatever the text.
        QTest::newRow("Enter, only spaces") << int(Qt::Key_Enter) << "  " << true;
        QTest::newRow("Return with text searches instead") << int(Qt::Key_Return) << "up" << false;
        QTest::newRow("a letter") << int(Qt::Key_A) << "" << false;
        QTest::newRow("Down") << int(Qt::Key_Down) << "" << false;
        // clang-format on
    }
    void opensOnTheField() {
        QFETCH(int, key);
        QFETCH(QString, fieldText);
        QTEST(opensKeyboard(key, fieldText), "opens");
    }
};

// Runs with a core application only, so the tests need no display.
QTEST_GUILESS_MAIN(TstOnScreenKeyboard)
#include "tst_onscreen_keyboard.moc"
