// The shell's header texts, its entries and the current page as the
// session and adult mode change.

#include "account/AccountProviders.h"
#include "account/ServiceProviders.h"
#include "app/Shell.h"
#include "support/Await.h"
#include "support/FakePlatform.h"

#include <QSignalSpy>
#include <QTest>
#include <kivo/BuildConfig.h>

using namespace kivo;
using app::ShellPage;

namespace {

// Signs anyone in without looking at the password: the session it returns is built from plan and
// name as they stand when login() runs. A test chooses the viewer by setting these two fields
// first, which signIn() does.
class PlanAuth : public account::AuthService {
public:
    QString plan = QStringLiteral("free");
    QString name = QStringLiteral("Ada");
    QCoro::Task<account::StoredSession> login(QString, QString, QString email, QString) override {
        account::UserProfile user;
        user.email = email;
        user.profile.displayName = name;
        user.subscription = account::Subscription{plan, std::nullopt};
        co_return account::StoredSession{QStringLiteral("token"), QString(), user};
    }
};

// Reads each label through data() in row order, so the tests compare what a view on the model
// would be given, including where an inserted entry lands.
QStringList labels(const app::ShellEntryModel *model) {
    QStringList out;
    for (int i = 0; i < model->rowCount(); ++i)
        out << model->data(model->index(i), app::ShellEntryModel::LabelRole).toString();
    return out;
}

} // namespace

// init() makes a new auth and scope for each test, while the fake platform lives as long as the
// test object, so entries stored in one test can still be there in the next. The tests that build
// a shell therefore sign in with their own plan first.
class TstShell : public QObject {
    Q_OBJECT

    test::FakePlatform fakes;
    // The same object that the scope hands out as the sign-in service, kept here so that signIn()
    // can change its plan after the override is in place.
    std::shared_ptr<PlanAuth> auth;
    std::unique_ptr<test::TestScope> scope;

    // The fields go in before login(), because the fake reads them during the call. Awaiting the
    // login means the session is settled before a shell is built on it.
    void signIn(const QString &plan, const QString &name = QStringLiteral("Ada")) {
        auth->plan = plan;
        auth->name = name;
        test::await(scope->read(account::sessionProvider)
                        ->login(QStringLiteral("ada@example.com"), QStringLiteral("secret"), true));
    }
    void setAdult(bool on) {
        auto adult = scope->read(account::adultModeProvider);
        // The stored switch is read asynchronously. Changing it only after loading has ended keeps
        // a late read from mixing with the new value.
        QTRY_VERIFY(!adult->isLoading());
        if (on)
            QVERIFY(test::await(adult->enable(QString::fromUtf8(build::adultPin))));
        else
            test::await(adult->disable());
    }

private Q_SLOTS:
    // Runs before each test function and each data row. The override has to be in place before
    // anything reads the session, or the real sign-in service would be used.
    void init() {
        auth = std::make_shared<PlanAuth>();
        scope = std::make_unique<test::TestScope>(fakes.platform());
        // A local copy lets the lambda share ownership of the service without capturing the test
        // object.
        auto a = auth;
        scope->overrideWith<std::shared_ptr<account::AuthService>>(account::authServiceProvider,
                                                                   [a](core::Ref &) { return a; });
    }
    // Runs after the test function has returned, so a shell that is local to the test is destroyed
    // before the scope it points to.
    void cleanup() { scope.reset(); }

    // The rows sit on both sides of each change: 4 and 5, 11 and 12, 16 and 17, 20 and 21. Hours 0
    // and 23 show that the neutral greeting runs across midnight.
    void greetingByHour_data() {
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("greeting");
        const QList<std::pair<int, const char *>> table{
            {0, "Welcome back"},    {4, "Welcome back"},    {5, "Good morning"},  {11, "Good morning"},
            {12, "Good afternoon"}, {16, "Good afternoon"}, {17, "Good evening"}, {20, "Good evening"},
            {21, "Welcome back"},   {23, "Welcome back"}};
        for (const auto &[hour, text] : table)
            QTest::addRow("%02d:00", hour) << hour << QString::fromUtf8(text);
    }
    void greetingByHour() {
        QFETCH(int, hour);
        QFETCH(QString, greeting);
        QCOMPARE(app::greetingForHour(hour), greeting);
    }

    // A missing user and a name of blanks both give the fallback name, and other names are
    // trimmed. The plan ignores case but must match as a whole: "PreMium" is Premium, while
    // "premium-trial" counts as Free.
    void memberNameAndPlan() {
        QCOMPARE(app::memberNameFor(std::nullopt), QStringLiteral("Kivo Member"));
        QCOMPARE(app::planLabelFor(std::nullopt), QStringLiteral("Free"));
        account::UserProfile user;
        user.profile.displayName = QStringLiteral("   ");
        QCOMPARE(app::memberNameFor(user), QStringLiteral("Kivo Member"));
        user.profile.displayName = QStringLiteral("  Ada Lovelace ");
        QCOMPARE(app::memberNameFor(user), QStringLiteral("Ada Lovelace"));
        // The user exists by now but has no subscription yet, which is a different case from
        // having no user at all.
        QCOMPARE(app::planLabelFor(user), QStringLiteral("Free"));
        user.subscription = account::Subscription{QStringLiteral("PreMium"), std::nullopt};
        QCOMPARE(app::planLabelFor(user), QStringLiteral("Premium"));
        user.subscription = account::Subscription{QStringLiteral("premium-trial"), std::nullopt};
        QCOMPARE(app::planLabelFor(user), QStringLiteral("Free"));
    }

    void freeViewerHasNoAdultEntry() {
        signIn(QStringLiteral("free"), QStringLiteral("  "));
        // The hour comes from a function passed in, so the greeting does not depend on when the
        // test runs: 9 falls between 5 and 11 and gives "Good morning".
        app::ShellController shell(scope.get(), [] { return 9; });
        // Without this wait the adult entry could be missing just because the switch was still
        // loading.
        QTRY_VERIFY(!scope->read(account::adultModeProvider)->isLoading());
        QCOMPARE(labels(shell.entries()),
                 (QStringList{"Home", "Search", "Live", "Movies", "Series", "Watch Later", "Account"}));
        QCOMPARE(shell.greeting(), QStringLiteral("Good morning"));
        QCOMPARE(shell.memberName(), QStringLiteral("Kivo Member"));
        QCOMPARE(shell.planLabel(), QStringLiteral("Free"));
        QCOMPARE(shell.currentPage(), ShellPage::Home);
        QCOMPARE(shell.highlightedIndex(), 0);
    }

    // Adult mode switched on while "Account" is current: the entry is
    // inserted as a row (the others stay), and "Account" stays selected
    // at its new position.
    void adultOnKeepsAccountSelected() {
        signIn(QStringLiteral("premium"));
        app::ShellController shell(scope.get(), [] { return 13; });
        QCOMPARE(shell.planLabel(), QStringLiteral("Premium"));
        QCOMPARE(shell.greeting(), QStringLiteral("Good afternoon"));
        // With seven entries, row 6 is "Account". "X Movies" is later inserted at 6, which moves
        // "Account" to 7.
        shell.select(6);
        QCOMPARE(shell.currentPage(), ShellPage::Account);
        // Attached before the switch, so they count just this change. One insertion and no reset
        // mean that a view can keep the delegates of the other rows.
        QSignalSpy inserted(shell.entries(), &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(shell.entries(), &QAbstractItemModel::modelReset);
        setAdult(true);
        QTRY_COMPARE(shell.entries()->rowCount(), 8);
        QCOMPARE(labels(shell.entries()).at(6), QStringLiteral("X Movies"));
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(shell.currentPage(), ShellPage::Account);
        QCOMPARE(shell.highlightedIndex(), 7);
    }

    // Adult mode off while "X Movies" is current: for one turn the first
    // entry is highlighted while the page stays, then "Home" follows.
    void adultOffLeavesAdultPageAfterAFrame() {
        signIn(QStringLiteral("premium"));
        // Switched on before the shell exists, so the model starts with eight rows and row 6 is "X
        // Movies", not "Account".
        setAdult(true);
        app::ShellController shell(scope.get());
        QCOMPARE(shell.entries()->rowCount(), 8);
        QSignalSpy pageChanged(&shell, &app::ShellController::currentPageChanged);
        shell.select(6);
        QCOMPARE(shell.currentPage(), ShellPage::Adult);
        shell.select(6); // activating the selected entry again changes nothing
        QCOMPARE(pageChanged.size(), 1);

        auto adult = scope->read(account::adultModeProvider);
        bool sawHighlightBeforePage = false;
        // The page has to be read inside the signal: after the event loop has run, both values
        // have moved on and the order could no longer be seen.
        connect(&shell, &app::ShellController::highlightedIndexChanged, this, [&] {
            sawHighlightBeforePage = shell.highlightedIndex() == 0 && shell.currentPage() == ShellPage::Adult;
        });
        test::await(adult->disable());
        QVERIFY(sawHighlightBeforePage);
        // The page changes on a later turn of the event loop than the highlight, so this check has
        // to wait for it.
        QTRY_COMPARE(shell.currentPage(), ShellPage::Home);
        QCOMPARE(shell.highlightedIndex(), 0);
        QCOMPARE(shell.entries()->rowCount(), 7);
    }

    // A typed slash is blocked by Ctrl, by typing and by a sheet. The search key is blocked by the
    // sheet but not by typing.
    void searchKey_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("typing");
        QTest::addColumn<bool>("modal");
        QTest::addColumn<bool>("opens");
        // clang-format off
        QTest::newRow("slash") << int(Qt::Key_Slash) << "/" << 0 << false << false << true;
        // On some keyboard layouts a slash is Shift+7, so the key code says 7 and the typed text
        // has to decide. Shift must not block it as Ctrl does.
        QTest::newRow("slash from another layout's key") << int(Qt::Key_7) << "/" << int(Qt::ShiftModifier) << false << false << true;
        QTest::newRow("slash while typing is a character") << int(Qt::Key_Slash) << "/" << 0 << true << false << false;
        QTest::newRow("Ctrl+slash") << int(Qt::Key_Slash) << "/" << int(Qt::ControlModifier) << false << false << false;
        QTest::newRow("search key") << int(Qt::Key_Search) << "" << 0 << false << false << true;
        QTest::newRow("search key while typing") << int(Qt::Key_Search) << "" << 0 << true << false << true;
        QTest::newRow("slash in a sheet") << int(Qt::Key_Slash) << "/" << 0 << false << true << false;
        QTest::newRow("search key in a sheet") << int(Qt::Key_Search) << "" << 0 << false << true << false;
        QTest::newRow("a letter") << int(Qt::Key_S) << "s" << 0 << false << false << false;
        // clang-format on
    }
    void searchKey() {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, modifiers);
        QFETCH(bool, typing);
        QFETCH(bool, modal);
        QTEST(app::isSearchKey(key, text, Qt::KeyboardModifiers(modifiers), typing, modal), "opens");
    }

    // The search key opens the search page; there, it asks for the field.
    void searchKeyOpensSearch() {
        signIn(QStringLiteral("free"));
        app::ShellController shell(scope.get());
        QSignalSpy field(&shell, &app::ShellController::searchFieldRequested);
        QVERIFY(!shell.searchKey(Qt::Key_S, QStringLiteral("s"), 0, nullptr));
        QCOMPARE(shell.currentPage(), ShellPage::Home);
        QVERIFY(shell.searchKey(Qt::Key_Slash, QStringLiteral("/"), 0, nullptr));
        QCOMPARE(shell.currentPage(), ShellPage::Search);
        QCOMPARE(shell.highlightedIndex(), 1);
        // The first press only changes the page. The field is requested by a press that comes when
        // Search is already current.
        QCOMPARE(field.count(), 0);
        QVERIFY(shell.searchKey(Qt::Key_Search, QString(), 0, nullptr));
        QCOMPARE(field.count(), 1);
        QVERIFY(!app::takesTyping(nullptr));
        // The controller is an object but no text field, so it must not count as taking typing.
        QVERIFY(!app::takesTyping(&shell));
        QVERIFY(!app::insideTrap(nullptr));
    }

    void outOfRangeSelectionIsIgnored() {
        signIn(QStringLiteral("free"));
        app::ShellController shell(scope.get());
        // Starting from "Live" tells an ignored selection apart from one that falls back to "Home"
        // at row 0.
        shell.select(2);
        // Expected messages must be registered before the calls that log them, and the test fails
        // if one of them does not arrive.
        QTest::ignoreMessage(QtWarningMsg, "shell: no entry at 42");
        QTest::ignoreMessage(QtWarningMsg, "shell: no entry at -1");
        shell.select(42);
        shell.select(-1);
        QCOMPARE(shell.currentPage(), ShellPage::Live);
        QCOMPARE(shell.currentTitle(), QStringLiteral("Live"));
    }
};

// No window is opened here, so a core application is enough. Its event loop still drives the
// waiting checks.
QTEST_GUILESS_MAIN(TstShell)
#include "tst_shell.moc"
