/*
 * Feeds successive lists to a list model and checks both the row signals it emits and the rows a
 * view would end up with. A short text becomes a list through items, the model from makeModel
 * receives it, and Mirror replays the signals into its own rows, which must then equal the values
 * of that list. A Mirror connected to a model that already has rows must be seeded with them
 * first, since it learns only of later changes. The last test checks the roles and the change
 * handling of ContentSummaryListModel instead.
 */
#include "catalog/state/ContentSummaryListModel.h"
#include "catalog/state/RecordListModel.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using namespace kivo::catalog;

namespace {

// A record whose key is its identity and whose value may change.
struct Item {
    QString key;
    QString value;
    // Compares key and value, so "b" and "b'" are unequal although makeModel's predicate takes
    // them for the same item.
    bool operator==(const Item &) const = default;
};

using ItemModel = RecordListModel<Item>;
// These follow the order of the roles in makeModel, so reordering that list means changing both
// numbers.
constexpr int KeyRole = Qt::UserRole + 1;
constexpr int ValueRole = Qt::UserRole + 2;

std::unique_ptr<ItemModel> makeModel() {
    // The predicate looks at the key alone, which is what lets a different value show up as a
    // change of the row rather than a remove and an insert.
    return std::make_unique<ItemModel>(
        std::vector<ItemModel::Role>{{"key", [](const Item &i) { return QVariant(i.key); }},
                                     {"value", [](const Item &i) { return QVariant(i.value); }}},
        [](const Item &a, const Item &b) { return a.key == b.key; });
}

// "a b' c" : items a, b (with a changed value) and c.
ItemModel::List items(const QString &tokens) {
    auto list = std::make_shared<std::vector<Item>>();
    // Skipping empty parts makes "" an empty list; otherwise it would hold one item with an empty
    // key.
    for (const QString &token : tokens.split(' ', Qt::SkipEmptyParts))
        list->push_back({token.left(1), token});
    return list;
}

// Rebuilds the list from the model's signals alone, as a view does, and logs
// the row operations.
class Mirror {
public:
    // The connections have no context object and last as long as the model, so the model must emit
    // nothing more once the Mirror is gone.
    explicit Mirror(QAbstractItemModel *model) : m_model(model) {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex &, int first, int last) {
            // Ascending order gives each row a valid place: "insert 2-3" on two rows adds row 2,
            // then row 3. The values are read during the signal, so the model must already answer
            // for the new rows.
            for (int r = first; r <= last; ++r)
                rows.insert(r, row(r));
            log << QStringLiteral("insert %1-%2").arg(first).arg(last);
        });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex &, int first, int last) {
            // The last row is inclusive, hence the + 1: "remove 10-989" takes out 980 rows.
            rows.remove(first, last - first + 1);
            log << QStringLiteral("remove %1-%2").arg(first).arg(last);
        });
        QObject::connect(model, &QAbstractItemModel::dataChanged, [this](const QModelIndex &a, const QModelIndex &b) {
            for (int r = a.row(); r <= b.row(); ++r)
                rows[r] = row(r);
            log << QStringLiteral("change %1-%2").arg(a.row()).arg(b.row());
        });
        QObject::connect(model, &QAbstractItemModel::modelReset, [this] {
            rows.clear();
            for (int r = 0; r < m_model->rowCount(); ++r)
                rows << row(r);
            log << QStringLiteral("reset");
        });
    }

    QString row(int r) const { return m_model->index(r, 0).data(ValueRole).toString(); }

    QStringList rows;
    QStringList log;

private:
    QAbstractItemModel *m_model;
};

QStringList values(const ItemModel::List &list) {
    QStringList out;
    for (const Item &i : *list)
        out << i.value;
    return out;
}

} // namespace

// QtTest runs the private slots as tests, except that a slot ending in _data supplies the table
// for the test of the same name.
class RecordListModelTest : public QObject {
    Q_OBJECT
private slots:
    void appliesDifferences_data();
    void appliesDifferences();
    void followsRandomChanges();
    void replacesLargeChangedMiddleAsBlock();
    void publishesCountAndKeepsItsList();
    void exposesTitleRoles();
};

// Row numbers in the expected operations refer to the list as the earlier operations of the same
// row left it.
void RecordListModelTest::appliesDifferences_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("operations");
    // clang-format off
    QTest::newRow("further page appends") << "a b" << "a b c d" << QStringList{"insert 2-3"};
    QTest::newRow("first page into empty list") << "" << "a b" << QStringList{"insert 0-1"};
    QTest::newRow("emptied") << "a b" << "" << QStringList{"remove 0-1"};
    QTest::newRow("same items") << "a b" << "a b" << QStringList{};
    QTest::newRow("removed in the middle") << "a b c d" << "a c d" << QStringList{"remove 1-1"};
    QTest::newRow("inserted at the front") << "a b" << "x a b" << QStringList{"insert 0-0"};
    // Step by step: x a b c d e after the first insert, x a c d e once row 2 is removed, then y
    // goes in as row 5.
    QTest::newRow("changes at both ends and inside") << "a b c d e" << "x a c d e y" << QStringList{"insert 0-0", "remove 2-2", "insert 5-5"};
    // A move is expected as an insert and a remove: c a b c, then the old c leaves from row 3.
    QTest::newRow("moved to the front") << "a b c" << "c a b" << QStringList{"insert 0-0", "remove 3-3"};
    QTest::newRow("changed value stays in place") << "a b" << "a b'" << QStringList{"change 1-1"};
    // The insert comes first and gives a b x c, so c' is reported at its new row 3. The untouched
    // x between them keeps the two changes apart.
    QTest::newRow("changed value and insert") << "a b c" << "a b' x c'" << QStringList{"insert 2-2", "change 1-1", "change 3-3"};
    QTest::newRow("duplicates") << "a a b" << "a b a b" << QStringList{"insert 1-1"};
    // With no item in common a reset is expected, whereas filling or emptying a list still reports
    // its rows.
    QTest::newRow("replaced from the start") << "a b" << "c d e" << QStringList{"reset"};
    // clang-format on
}

void RecordListModelTest::appliesDifferences() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, operations);
    auto model = makeModel();
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    model->setItems(items(from));
    // Connected after the starting list, so the log holds only the operations of the second
    // setItems.
    Mirror mirror(model.get());
    mirror.rows = values(items(from));

    const auto next = items(to);
    model->setItems(next);
    QCOMPARE(mirror.log, operations);
    QCOMPARE(mirror.rows, values(next));
}

void RecordListModelTest::followsRandomChanges() {
    auto model = makeModel();
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    Mirror mirror(model.get());
    // The fixed seed repeats the same lists on every run, so a failing round can be reproduced.
    QRandomGenerator random(20240501);
    for (int round = 0; round < 400; ++round) {
        QStringList tokens;
        // Lengths run from 0 to 13 over six keys, so empty lists occur and any list of seven or
        // more repeats a key.
        const int length = random.bounded(14);
        for (int i = 0; i < length; ++i) {
            const QString key(QChar('a' + random.bounded(6)));
            tokens << (random.bounded(4) == 0 ? key + "'" : key);
        }
        const auto next = items(tokens.join(' '));
        model->setItems(next);
        QCOMPARE(mirror.rows, values(next));
        // Compares addresses, not values: even rows that caused no signal must come from the list
        // just set, not from the previous one.
        for (int r = 0; r < model->rowCount(); ++r)
            QCOMPARE(&model->at(r), &(*next)[std::size_t(r)]);
    }
}

void RecordListModelTest::replacesLargeChangedMiddleAsBlock() {
    auto model = makeModel();
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto make = [](int from, int to, const QString &prefix) {
        std::vector<Item> out;
        for (int i = from; i < to; ++i)
            out.push_back({prefix + QString::number(i), prefix + QString::number(i)});
        return out;
    };
    auto old = std::make_shared<std::vector<Item>>(make(0, 1000, "k"));
    model->setItems(old);
    Mirror mirror(model.get());
    mirror.rows = values(old);

    // 10 kept at the front and at the back, 980 gone and 700 new in between:
    // far more edits than are matched item by item.
    auto next = std::make_shared<std::vector<Item>>(make(0, 10, "k"));
    const auto fresh = make(0, 700, "n");
    next->insert(next->end(), fresh.begin(), fresh.end());
    const auto tail = make(990, 1000, "k");
    next->insert(next->end(), tail.begin(), tail.end());
    model->setItems(next);
    // The removal leaves 20 rows, 10 at each end, so the 700 new ones fill rows 10 to 709.
    QCOMPARE(mirror.log, QStringList({"remove 10-989", "insert 10-709"}));
    QCOMPARE(mirror.rows, values(next));
}

void RecordListModelTest::publishesCountAndKeepsItsList() {
    auto model = makeModel();
    QSignalSpy counts(model.get(), &RecordListModelBase::countChanged);
    QCOMPARE(model->property("count").toInt(), 0);
    QVERIFY(!model->items());

    // Observes the list without owning it; after the block, with the pointer moved away, only the
    // model can keep it alive.
    std::weak_ptr<const std::vector<Item>> first;
    {
        auto list = items("a b c");
        first = list;
        model->setItems(std::move(list));
    }
    QCOMPARE(counts.size(), 1);
    QCOMPARE(model->property("count").toInt(), 3);
    QVERIFY(!first.expired()); // the model keeps the records it shows
    QCOMPARE(model->index(2).data(KeyRole).toString(), "c");

    model->setItems(items("a b' c")); // same count: no countChanged
    QCOMPARE(counts.size(), 1);
    QVERIFY(first.expired());
    QCOMPARE(model->get(1).value("value").toString(), "b'");
    QVERIFY(model->get(3).isEmpty());
    QVERIFY(!model->index(0).data(Qt::DisplayRole).isValid());

    // A null list counts as empty, and going from 3 rows to 0 gives the second countChanged.
    model->setItems(nullptr);
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(counts.size(), 2);
}

void RecordListModelTest::exposesTitleRoles() {
    ContentSummaryListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    ContentSummary film;
    film.id = "m1";
    film.title = "Film";
    film.kind = MediaKind::XMovie;
    film.slug = "film";
    film.rating = "7.5";
    film.isAdult = true;
    ContentSummary live;
    live.id = "m1"; // same id, other kind: another title
    live.title = "Final";
    live.kind = MediaKind::Live;
    live.wideImageUrl = "logo.png";
    live.match = LiveMatchInfo{"League",     "Home",       "Away",
                               std::nullopt, std::nullopt, QDateTime(QDate(2024, 5, 1), QTime(18, 0), Qt::UTC)};
    model.setItems(std::make_shared<const std::vector<ContentSummary>>(std::vector{film, live}));

    const QHash<int, QByteArray> roles = model.roleNames();
    // Looks the role up by name. The -1 matters because the default for a missing name would be 0,
    // which would pass the check below.
    const auto role = [&](const QByteArray &name) { return roles.key(name, -1); };
    for (const char *name :
         {"id", "title", "kind", "slug", "posterUrl", "wideImageUrl", "rating", "year", "isPremium", "isAdult",
          "resolution", "leagueTitle", "homeTeamTitle", "awayTeamTitle", "homeTeamLogo", "awayTeamLogo", "matchTime"})
        QVERIFY2(role(name) >= 0, name);

    const QModelIndex first = model.index(0);
    QCOMPARE(first.data(role("kind")).toString(), "xMovie");
    QCOMPARE(first.data(role("rating")).toString(), "7.5");
    QCOMPARE(first.data(role("posterUrl")).toString(), QString()); // none reads as empty
    QCOMPARE(first.data(role("isAdult")).toBool(), true);
    QCOMPARE(first.data(role("leagueTitle")).toString(), QString());
    QVERIFY(!first.data(role("matchTime")).toDateTime().isValid());

    const QVariantMap second = model.get(1);
    QCOMPARE(second.value("kind").toString(), "live");
    QCOMPARE(second.value("wideImageUrl").toString(), "logo.png");
    QCOMPARE(second.value("awayTeamTitle").toString(), "Away");
    QCOMPARE(second.value("matchTime").toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(18, 0), Qt::UTC));

    // A changed title of the same item is a change of its row, not a new row.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The model's list holds copies of film and live, so this edit reaches it only through the
    // next setItems.
    live.title = "Final (replay)";
    model.setItems(std::make_shared<const std::vector<ContentSummary>>(std::vector{film, live}));
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model.index(1).data(role("title")).toString(), "Final (replay)");
}

// Runs without a GUI application, and the moc include below is needed because the Q_OBJECT class
// is defined in a source file.
QTEST_GUILESS_MAIN(RecordListModelTest)
#include "tst_record_list_model.moc"
