// The account page's controller over a scope of fakes: the profile block and
// the adult-mode tile for each state, the PIN's outcomes and their snack
// bars (the pause after wrong PINs included), and the engine choice: the
// same engine stores nothing, a failed save says so.

#include "catalog/CatalogWorld.h"
#include "support/Await.h"

#include "account/AccountProviders.h"
#include "account/StorageKeys.h"
#include "playback/PlaybackProviders.h"
#include "screens/AccountPageController.h"
#include "ui/UiProviders.h"

#include <QTest>
#include <kivo/BuildConfig.h>

// Checks what the account page shows and stores, first by feeding the view functions from tables,
// then by driving the controller in a world of fakes. The tables carry SessionState and
// AdultModeState as column types, which is why both are declared to the meta-type system. A
// controller test signs in, waits for the state to arrive, acts, and then compares the page, the
// snack bar and the stored preferences. Steps within such a test build on each other, but each
// test creates its own world, so nothing carries over between them.
Q_DECLARE_METATYPE(kivo::account::SessionState)
Q_DECLARE_METATYPE(kivo::account::AdultModeState)

using namespace kivo;
using account::AdultModeState;
using playback::PlayerPreference;

namespace {

// Premium is expressed by the presence of a subscription; without one the field stays unset, which
// is the "Free Plan" case. The id and the token are fixed, as no check reads them.
account::SessionState signedIn(const QString &name, const QString &email, bool premium) {
    account::UserProfile user;
    user.id = QStringLiteral("u1");
    user.email = email;
    user.profile.displayName = name;
    if (premium)
        user.subscription = account::Subscription{QStringLiteral("Premium"), std::nullopt};
    return account::SessionState{account::AuthStatus::Authenticated,
                                 account::StoredSession{QStringLiteral("t"), QString(), user}, false, std::nullopt};
}

} // namespace

// Qt Test runs the private slots in order of declaration and pairs a slot with its table by name:
// adultTile_data supplies the rows of adultTile.
class TestAccountPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void profileBlock_data() {
        QTest::addColumn<account::SessionState>("session");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("plan");
        // clang-format off
        QTest::newRow("nobody") << account::SessionState{} << "Kivo Member" << "" << "Free Plan";
        // A name of two spaces must count as no name, so the fallback has to look at more than an
        // empty string.
        QTest::newRow("no name") << signedIn(QStringLiteral("  "), QStringLiteral("a@kivo.test"), false) << "Kivo Member" << "a@kivo.test" << "Free Plan";
        QTest::newRow("premium") << signedIn(QStringLiteral("Ada"), QStringLiteral("ada@kivo.test"), true) << "Ada" << "ada@kivo.test" << "Premium Plan";
        // clang-format on
    }
    void profileBlock() {
        QFETCH(account::SessionState, session);
        const auto view = screens::accountProfileView(session);
        QTEST(view.displayName, "name");
        QTEST(view.email, "email");
        QTEST(view.plan, "plan");
        // No row sets an avatar, so the expected value is the same for each and needs no column.
        QCOMPARE(view.avatar, QString());
    }

    // The first three values of a state are enabled, premium and loading, in that order.
    void adultTile_data() {
        QTest::addColumn<AdultModeState>("state");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<bool>("accent");
        QTest::addColumn<bool>("selectable");
        const QString premium = QStringLiteral("Requires PIN to enable");
        const QString free = QStringLiteral("Available on Premium plan only");
        // clang-format off
        QTest::newRow("premium, on") << AdultModeState{true, true, false, {}} << premium << "Enabled" << true << true;
        QTest::newRow("premium, off") << AdultModeState{false, true, false, {}} << premium << "Disabled" << false << true;
        // While a save runs the pill keeps its value and only the selection is blocked.
        QTest::newRow("premium, saving") << AdultModeState{false, true, true, {}} << premium << "Disabled" << false << false;
        QTest::newRow("free") << AdultModeState{false, false, false, {}} << free << "Locked" << false << false;
        // An enabled flag without premium must not count: the tile looks just like that of a free
        // account with the flag off.
        QTest::newRow("free, flag stored on") << AdultModeState{true, false, false, {}} << free << "Locked" << false << false;
        QTest::newRow("loading") << AdultModeState{} << free << "Locked" << false << false;
        // clang-format on
    }
    void adultTile() {
        QFETCH(AdultModeState, state);
        const auto view = screens::adultTileView(state);
        QTEST(view.subtitle, "subtitle");
        QTEST(view.pill, "pill");
        QTEST(view.pillAccent, "accent");
        QTEST(view.selectable, "selectable");
        // Compared with the input itself, so the table has no column for it.
        QCOMPARE(view.loading, state.isLoading);
    }

    void texts() {
        QCOMPARE(screens::versionLine(QStringLiteral("6.0.5"), QStringLiteral("7")),
                 QStringLiteral("Version 6.0.5 (Build 7)"));
        QCOMPARE(screens::engineDescription(PlayerPreference::BuiltInEngine),
                 QStringLiteral("Stable built-in player with DRM support."));
        QCOMPARE(screens::engineDescription(PlayerPreference::MpvEngine),
                 QStringLiteral("MPV-based player with wider codec support."));
    }

    // Wrong PINs, the pause they start, the right PIN, switching off; a free
    // account cannot open the dialog.
    void adultToggle() {
        test::CatalogWorld world;
        auto &scope = *world.scope;
        const auto bar = scope.read(ui::snackBarProvider);
        const QString pin = QString::fromUtf8(build::adultPin);
        // Picks a PIN that is wrong in any build: if the configured one is "1111" it takes "2222",
        // otherwise "1111".
        const QString wrong = pin == QLatin1String("1111") ? QStringLiteral("2222") : QStringLiteral("1111");

        world.signIn(false);
        screens::AccountPageController page(&scope);
        // The pill also reads "Locked" while loading, so without this wait the next check could
        // pass before the free state has arrived.
        QTRY_VERIFY(!page.adultLoading());
        QCOMPARE(page.adultPill(), QStringLiteral("Locked"));
        // The result of toggleAdult says whether the PIN dialog should open. It is false here, for
        // a free account, and later also during the pause and when switching off.
        QVERIFY(!page.toggleAdult());
        QVERIFY(!bar->visible());

        // The same page object has to follow the change of session; it is not built again.
        world.session->signIn(true);
        QTRY_COMPARE(page.adultPill(), QStringLiteral("Disabled"));
        QCOMPARE(page.plan(), QStringLiteral("Premium Plan"));
        // A cancelled dialog hands nothing: nothing happens.
        QVERIFY(page.toggleAdult());
        test::await(page.submitPinAsync(QString()));
        QVERIFY(!bar->visible());

        // Two wrong PINs stay below the limit and leave the dialog available. The third, after the
        // loop, starts the pause.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(page.toggleAdult());
            QCOMPARE(page.errorMessage(), QString()); // the toggle clears the last error
            test::await(page.submitPinAsync(wrong));
            QCOMPARE(bar->text(), QStringLiteral("Incorrect PIN. Adult mode remains disabled."));
            QCOMPARE(page.errorMessage(), QStringLiteral("Incorrect PIN. Try again."));
        }
        QVERIFY(page.toggleAdult());
        test::await(page.submitPinAsync(wrong));
        QCOMPARE(bar->text(), QStringLiteral("Too many wrong PINs. Try again in 30 seconds."));
        QCOMPARE(page.errorMessage(), bar->text());
        // None of the wrong attempts may write the adult-mode key, not even as false.
        QVERIFY(!world.fakes.prefs->entries.contains(account::keys::adultMode));

        // While paused the dialog does not open; the wait is told instead.
        bar->hide();
        QVERIFY(!page.toggleAdult());
        // Only the start is compared, since the seconds left may already have dropped below 30.
        QVERIFY(bar->text().startsWith(QLatin1String("Too many wrong PINs. Try again in ")));
        QCOMPARE(page.adultPill(), QStringLiteral("Disabled"));

        // The pause over (the stored end moved into the past), the right PIN.
        world.fakes.prefs->entries.insert(account::keys::adultPinLockedUntil, QStringLiteral("0"));
        // The entry was changed directly in the fake's map, so the store is discarded and a new
        // one is built at the next read, without anything the old one might have kept.
        scope.invalidate(account::preferenceStoreProvider);
        world.signIn(true);
        QTRY_COMPARE(page.adultPill(), QStringLiteral("Disabled"));
        QVERIFY(page.toggleAdult());
        // The spaces around the PIN check that it is trimmed before it is compared.
        test::await(page.submitPinAsync(QStringLiteral(" ") + pin + QStringLiteral(" ")));
        QCOMPARE(bar->text(), QStringLiteral("Adult mode enabled."));
        QCOMPARE(page.adultPill(), QStringLiteral("Enabled"));
        QVERIFY(page.adultPillAccent());
        QVERIFY(scope.read(account::adultModeProvider)->adultVisible());

        // Switching off asks for no PIN.
        QVERIFY(!page.toggleAdult());
        // The toggle has already returned when the change is saved, so the message has to be
        // waited for.
        QTRY_COMPARE(bar->text(), QStringLiteral("Adult mode disabled."));
        QCOMPARE(page.adultPill(), QStringLiteral("Disabled"));
        // Switching off stores false; it does not remove the key.
        QCOMPARE(world.fakes.prefs->entries.value(account::keys::adultMode), QVariant(false));
    }

    // Adult mode that cannot be stored: the toggle ends without a snack bar.
    void adultStorageFailure() {
        test::CatalogWorld world;
        auto &scope = *world.scope;
        const auto bar = scope.read(ui::snackBarProvider);
        // Makes writes of this one key fail. It is set before the page exists, so no earlier save
        // can slip through.
        world.fakes.prefs->failWritesOf << account::keys::adultMode;
        world.signIn(true);
        screens::AccountPageController page(&scope);
        QTRY_COMPARE(page.adultPill(), QStringLiteral("Disabled"));
        QVERIFY(page.toggleAdult());
        test::await(page.submitPinAsync(QString::fromUtf8(build::adultPin)));
        // The PIN was right, so silence here shows that the success message depends on the save
        // and not on the PIN alone.
        QVERIFY(!bar->visible());
        QVERIFY(!world.fakes.prefs->entries.contains(account::keys::adultMode));
    }

    // Goes from the default engine to the same one, then to the other, then back with a failing
    // save; the last step needs the second to have been stored.
    void engineChoice() {
        test::CatalogWorld world;
        auto &scope = *world.scope;
        const auto bar = scope.read(ui::snackBarProvider);
        world.signIn(true);
        screens::AccountPageController page(&scope);
        QTRY_VERIFY(!page.engineBusy());
        // Nothing is stored yet, so this is the default choice.
        QCOMPARE(page.currentEngineLabel(), QStringLiteral("Built-in Player"));

        // The engine already in use: nothing stored, no snack bar.
        test::await(page.chooseEngineAsync(PlayerPreference::BuiltInEngine));
        QVERIFY(!world.fakes.prefs->entries.contains(account::keys::preferredPlayer));
        QVERIFY(!bar->visible());

        test::await(page.chooseEngineAsync(PlayerPreference::MpvEngine));
        QCOMPARE(bar->text(), QStringLiteral("Default player set to MPV Player."));
        QCOMPARE(page.engine(), int(PlayerPreference::MpvEngine));
        QCOMPARE(page.currentEngineDescription(), QStringLiteral("MPV-based player with wider codec support."));
        // The preference is kept as the engine's text id, while the page's engine property is the
        // enum's number.
        QCOMPARE(world.fakes.prefs->entries.value(account::keys::preferredPlayer).toString(),
                 playback::playerPreferenceId(PlayerPreference::MpvEngine));

        // A failed save says the choice was not kept; the tile shows the engine still in use.
        world.fakes.prefs->failWritesOf << account::keys::preferredPlayer;
        test::await(page.chooseEngineAsync(PlayerPreference::BuiltInEngine));
        QCOMPARE(bar->text(), QStringLiteral("Couldn't save the default player. MPV Player is still in use."));
        QCOMPARE(page.currentEngineLabel(), QStringLiteral("MPV Player"));
        // The busy flag must fall after a failed save too, or the page would stay busy.
        QVERIFY(!page.engineBusy());
    }
};

// Supplies main, which creates the application object and runs the slots. The moc output is
// included below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestAccountPage)
#include "tst_account_page.moc"
