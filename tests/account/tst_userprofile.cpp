/*
 * Checks how a stored or received user record becomes a UserProfile and how it is written back as
 * JSON text. fromJsonText() accepts several names for one value and fills in defaults, but throws
 * JsonTypeError for certain fields of the wrong type. toJsonText() writes a form that reads back
 * as an equal profile. Table rows drive the reading tests, one JSON text each, while the
 * round-trip and member-order tests cover the writing.
 */
#include "account/UserProfile.h"

#include <QTest>

#include <limits>

using kivo::Json;
using kivo::account::UserProfile;

class UserProfileTest : public QObject {
    Q_OBJECT
private slots:
    void decodes_data();
    void decodes();
    void rejectsWrongTypes_data();
    void rejectsWrongTypes();
    void roundTrips();
    void serialisesMembersInOrder();
};

// Each row states all the decoded fields, so it also shows that those its JSON leaves out keep
// their defaults: role user, no avatar, no devices, not premium.
void UserProfileTest::decodes_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("avatar"); // "<none>" for absent
    QTest::addColumn<qint64>("deviceCount");
    QTest::addColumn<bool>("premium");

    // clang-format off
    QTest::newRow("empty object gets defaults") << "{}" << "" << "" << "user" << "" << "<none>" << qint64(0) << false;
    // For the display name, the one inside profile comes first, then the top-level displayName,
    // then name. An empty or blank text counts as missing and passes the turn on, and the text
    // chosen is trimmed.
    QTest::newRow("top-level name trimmed") << R"({"name":"  Ada Lovelace  "})" << "" << "" << "user" << "Ada Lovelace" << "<none>" << qint64(0) << false;
    QTest::newRow("empty displayName falls to name") << R"({"displayName":"","name":"Grace"})" << "" << "" << "user" << "Grace" << "<none>" << qint64(0) << false;
    QTest::newRow("profile displayName wins") << R"({"displayName":"Top","name":"Name","profile":{"displayName":" Inner "}})" << "" << "" << "user" << "Inner" << "<none>" << qint64(0) << false;
    QTest::newRow("blank profile name takes top-level") << R"({"displayName":"Top","profile":{"displayName":"   "}})" << "" << "" << "user" << "Top" << "<none>" << qint64(0) << false;
    // The avatar follows the same pattern: the one in profile, then the top-level avatar, then
    // profilePicture, with a blank one passed over.
    QTest::newRow("profilePicture fills a blank avatar") << R"({"profilePicture":" https://x/p.png ","profile":{"avatar":"  "}})" << "" << "" << "user" << "" << "https://x/p.png" << qint64(0) << false;
    // clang-format off
    QTest::newRow("avatar before profilePicture") << R"({"avatar":"a.png","profilePicture":"b.png"})" << "" << "" << "user" << "" << "a.png" << qint64(0) << false;
    QTest::newRow("profile avatar kept") << R"({"avatar":"top.png","profile":{"avatar":" own.png "}})" << "" << "" << "user" << "" << "own.png" << qint64(0) << false;
    QTest::newRow("devices array counts") << R"({"devices":[{},{}]})" << "" << "" << "user" << "" << "<none>" << qint64(2) << false;
    // A numeric deviceCount wins over the length of the devices array and loses its fraction
    // towards zero, so 3.7 gives 3 although the array has one element.
    QTest::newRow("deviceCount fraction truncated, devices ignored") << R"({"deviceCount":3.7,"devices":[1]})" << "" << "" << "user" << "" << "<none>" << qint64(3) << false;
    // Converting a double outside the range of qint64 is undefined in C++, so such values have to
    // be limited before the conversion.
    QTest::newRow("huge deviceCount clamped") << R"({"deviceCount":1e300})" << "" << "" << "user" << "" << "<none>" << std::numeric_limits<qint64>::max() << false;
    QTest::newRow("huge negative deviceCount clamped") << R"({"deviceCount":-1e300})" << "" << "" << "user" << "" << "<none>" << std::numeric_limits<qint64>::min() << false;
    // This number is 2^64 - 1, which fits an unsigned 64-bit integer but not a signed one. It must
    // give the maximum and not wrap round to -1.
    QTest::newRow("deviceCount beyond 64 bits clamped") << R"({"deviceCount":18446744073709551615})" << "" << "" << "user" << "" << "<none>" << std::numeric_limits<qint64>::max() << false;
    QTest::newRow("deviceCount not a number falls to devices") << R"({"deviceCount":"4","devices":[1]})" << "" << "" << "user" << "" << "<none>" << qint64(1) << false;
    // The first of _id, id and userId that holds text is taken. A number under _id is passed over
    // and not rejected, unlike a number under email.
    QTest::newRow("_id before id before userId") << R"({"_id":"a","id":"b","userId":"c"})" << "a" << "" << "user" << "" << "<none>" << qint64(0) << false;
    QTest::newRow("only userId, no e-mail") << R"({"userId":"u-9"})" << "u-9" << "" << "user" << "" << "<none>" << qint64(0) << false;
    QTest::newRow("non-text _id skipped") << R"({"_id":5,"id":"b"})" << "b" << "" << "user" << "" << "<none>" << qint64(0) << false;
    QTest::newRow("premium in capitals") << R"({"email":"a@b.c","role":"admin","subscription":{"status":"PREMIUM"}})" << "" << "a@b.c" << "admin" << "" << "<none>" << qint64(0) << true;
    QTest::newRow("subscription without status is free") << R"({"subscription":{}})" << "" << "" << "user" << "" << "<none>" << qint64(0) << false;
    QTest::newRow("null subscription") << R"({"subscription":null})" << "" << "" << "user" << "" << "<none>" << qint64(0) << false;
    // Premium rests on the status, so an expiry that cannot be read as a date does not take it
    // away. An expiry that is not text at all is an error, as the rows of rejectsWrongTypes_data()
    // show.
    QTest::newRow("bad expiry text is no expiry, still premium") << R"({"subscription":{"status":"premium","expiresAt":"soon"}})" << "" << "" << "user" << "" << "<none>" << qint64(0) << true;
    // clang-format on
}

void UserProfileTest::decodes() {
    QFETCH(QString, json);
    const auto user = UserProfile::fromJsonText(json);
    QTEST(user.id, "id");
    QTEST(user.email, "email");
    QTEST(user.role, "role");
    QTEST(user.profile.displayName, "displayName");
    QFETCH(QString, avatar);
    // Absent and empty avatars are different results, and value_or(QString()) would give the same
    // text for both, so the marker selects a check of its own.
    if (avatar == QLatin1String("<none>"))
        QVERIFY(!user.profile.avatar.has_value());
    else
        QCOMPARE(user.profile.avatar.value_or(QString()), avatar);
    QTEST(user.deviceCount, "deviceCount");
    QTEST(user.isPremium(), "premium");
}

// These fields may be missing, but once present they must have the right type. Broken JSON and a
// top level that is no object raise the same exception, so a caller has one error to handle.
void UserProfileTest::rejectsWrongTypes_data() {
    QTest::addColumn<QString>("json");
    // clang-format off
    QTest::newRow("email number") << R"({"email":5})";
    QTest::newRow("role object") << R"({"role":{}})";
    QTest::newRow("profile text") << R"({"profile":"x"})";
    QTest::newRow("profile displayName number") << R"({"profile":{"displayName":1}})";
    QTest::newRow("profile avatar bool") << R"({"profile":{"avatar":true}})";
    QTest::newRow("subscription array") << R"({"subscription":[]})";
    QTest::newRow("status number") << R"({"subscription":{"status":1}})";
    QTest::newRow("expiresAt number") << R"({"subscription":{"expiresAt":12345}})";
    QTest::newRow("not an object") << R"([1,2])";
    QTest::newRow("not JSON") << R"({"email":)";
    // clang-format on
}

void UserProfileTest::rejectsWrongTypes() {
    QFETCH(QString, json);
    QVERIFY_THROWS_EXCEPTION(kivo::JsonTypeError, UserProfile::fromJsonText(json));
}

void UserProfileTest::roundTrips() {
    const auto user = UserProfile::fromJsonText(QStringLiteral(
        R"({"_id":"u1","email":"ada@kivo.tv","role":"user","name":"Ada",
            "profile":{"avatar":"https://img/a.png"},
            "subscription":{"status":"premium","expiresAt":"2027-03-04T05:06:07.250Z"},
            "deviceCount":2})"));
    // The profiles are compared, not the texts: the input calls the name name, while the output
    // writes it as displayName.
    const auto again = UserProfile::fromJsonText(user.toJsonText());
    QCOMPARE(again, user);
    QVERIFY(again.subscription->expiresAt.has_value());
    // Checks the moment itself, with the quarter second kept as 250 ms. Comparing in UTC leaves
    // the time zone of the stored value out of it.
    QCOMPARE(again.subscription->expiresAt->toUTC(), QDateTime(QDate(2027, 3, 4), QTime(5, 6, 7, 250), Qt::UTC));

    // A default profile has no subscription and no avatar. Both are written as null, so this shows
    // that null reads back as absent.
    const UserProfile bare;
    QCOMPARE(UserProfile::fromJsonText(bare.toJsonText()), bare);

    // Expiry years beyond four digits, or before year 1, stay in the stored text.
    for (const char *expiry : {"+10000-01-01T00:00:00Z", "9999-12-31T23:30:00-02:00", "-0001-06-30T12:00:00.5Z",
                               "+999999-12-31T23:59:59.999Z"}) {
        // The expiry late in 9999 has an offset of -02:00, which makes it 01:30 on the first day
        // of year 10000 in UTC. A date can therefore outgrow four digits through its offset alone.
        const auto dated = UserProfile::fromJsonText(
            QStringLiteral(R"({"subscription":{"status":"premium","expiresAt":"%1"}})").arg(QLatin1String(expiry)));
        // Without this check the comparison below could pass for the wrong reason: unreadable text
        // gives no expiry, and two profiles without one are equal.
        QVERIFY2(dated.subscription->expiresAt.has_value(), expiry);
        QCOMPARE(UserProfile::fromJsonText(dated.toJsonText()), dated);
    }
}

// The text is compared exactly, so the order of members is part of what must be kept, as is
// writing null for absent values instead of leaving them out. The id appears under both _id and
// id, and the name and avatar appear inside profile and again at the top level.
void UserProfileTest::serialisesMembersInOrder() {
    UserProfile user;
    user.id = QStringLiteral("u1");
    user.profile.displayName = QStringLiteral("Ada");
    QCOMPARE(
        user.toJsonText(),
        QStringLiteral(
            R"({"_id":"u1","id":"u1","email":"","role":"user","profile":{"displayName":"Ada","avatar":null},"subscription":null,"deviceCount":0,"displayName":"Ada","avatar":null})"));
}

QTEST_GUILESS_MAIN(UserProfileTest)
#include "tst_userprofile.moc"
