// Directional traversal as a pure function over rectangles.

#include "ui/FocusNavigator.h"

#include <QTest>

using namespace kivo::ui;
Q_DECLARE_METATYPE(kivo::ui::TravelDirection)

namespace {

// A grid of `count` cells, `columns` wide, each w x h with gaps g, from (x0, y0).
QList<QRectF> grid(int count, int columns, double w, double h, double g, double x0 = 0, double y0 = 0) {
    QList<QRectF> cells;
    for (int i = 0; i < count; ++i)
        cells.append(QRectF(x0 + (i % columns) * (w + g), y0 + (i / columns) * (h + g), w, h));
    return cells;
}

QList<QRectF> concat(QList<QRectF> a, const QList<QRectF> &b) {
    a.append(b);
    return a;
}

} // namespace

class TstTraversal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void picks_data() {
        QTest::addColumn<QList<QRectF>>("stops");
        QTest::addColumn<int>("from");
        QTest::addColumn<TravelDirection>("direction");
        QTest::addColumn<int>("expected");

        // 4 x 3 grid of 100 x 150 cards, 20 apart.
        const auto g = grid(12, 4, 100, 150, 20);
        // clang-format off
        QTest::newRow("grid right") << g << 5 << TravelDirection::Right << 6;
        QTest::newRow("grid left") << g << 5 << TravelDirection::Left << 4;
        QTest::newRow("grid down") << g << 5 << TravelDirection::Down << 9;
        QTest::newRow("grid up") << g << 5 << TravelDirection::Up << 1;
        QTest::newRow("grid right edge stops") << g << 7 << TravelDirection::Right << -1;
        QTest::newRow("grid top edge stops") << g << 2 << TravelDirection::Up << -1;
        QTest::newRow("grid left edge stops") << g << 4 << TravelDirection::Left << -1;
        // clang-format on

        // Ragged last row: 10 cards in rows of 4; down from the fourth
        // column of the second row lands on the last card, not nowhere.
        const auto ragged = grid(10, 4, 100, 150, 20);
        // clang-format off
        QTest::newRow("ragged last row") << ragged << 7 << TravelDirection::Down << 9;
        QTest::newRow("ragged up from short row") << ragged << 9 << TravelDirection::Up << 5;
        // clang-format on

        // A row of posters (100 wide) above a row of wide cards (260 wide):
        // down from the third poster goes to the wide card under it.
        const auto posters = grid(6, 6, 100, 150, 20, 0, 0);
        const auto wide = grid(3, 3, 260, 146, 20, 0, 200);
        const auto rows = concat(posters, wide);
        // clang-format off
        QTest::newRow("posters to wide") << rows << 2 << TravelDirection::Down << 7;
        QTest::newRow("posters to wide, last") << rows << 5 << TravelDirection::Down << 8;
        QTest::newRow("wide to posters: nearest centre") << rows << 7 << TravelDirection::Up << 3;
        // clang-format on

        // A sidebar of entries (x 0..200) beside a page (x 240..): right
        // from an entry enters the page at the card level with it; left
        // from the page's first column returns to the sidebar.
        const auto sidebar = grid(8, 1, 200, 48, 12, 0, 150);
        const auto page = grid(8, 4, 120, 180, 16, 240, 40);
        const auto shell = concat(sidebar, page);
        // clang-format off
        QTest::newRow("sidebar down") << shell << 0 << TravelDirection::Down << 1;
        QTest::newRow("sidebar into page") << shell << 0 << TravelDirection::Right << 8;
        QTest::newRow("lower entry into lower row") << shell << 5 << TravelDirection::Right << 12;
        QTest::newRow("page back to the entry beside") << shell << 12 << TravelDirection::Left << 3;
        QTest::newRow("page inner left stays in page") << shell << 13 << TravelDirection::Left << 12;
        // clang-format on

        // Three rows; the middle one has no card under the focus: down
        // goes to the middle row, not over it to the card in line below.
        const QList<QRectF> gap{QRectF(240, 0, 100, 100), QRectF(0, 120, 100, 100), QRectF(120, 120, 100, 100),
                                QRectF(360, 120, 100, 100), QRectF(240, 240, 100, 100)};
        // clang-format off
        QTest::newRow("no row skipped") << gap << 0 << TravelDirection::Down << 2;
        QTest::newRow("no row skipped, up") << gap << 4 << TravelDirection::Up << 2;
        // clang-format on

        // A wide button under a narrower heading that shares its left edge
        // (or its right edge): the heading lies above, not to the side, so
        // Left (Right) from the button finds nothing in the page and the
        // sidebar beside the page is reached.
        const QList<QRectF> heading{QRectF(240, 0, 200, 40), QRectF(240, 60, 400, 48), QRectF(0, 60, 200, 48)};
        // clang-format off
        QTest::newRow("left from wide: not up to a narrower stop") << heading << 1 << TravelDirection::Left << 2;
        QTest::newRow("left: nothing beside") << heading.mid(0, 2) << 1 << TravelDirection::Left << -1;
        // clang-format on
        const QList<QRectF> rightAligned{QRectF(440, 0, 200, 40), QRectF(240, 60, 400, 48)};
        QTest::newRow("right: nothing beside") << rightAligned << 1 << TravelDirection::Right << -1;
        // The same across: a tall stop beside a shorter one sharing its top
        // (bottom) edge has nothing above (below) it.
        const QList<QRectF> tall{QRectF(0, 0, 100, 300), QRectF(120, 0, 100, 100), QRectF(120, 200, 100, 100)};
        // clang-format off
        QTest::newRow("up from tall: nothing beside") << tall << 0 << TravelDirection::Up << -1;
        QTest::newRow("down from tall: nothing beside") << tall << 0 << TravelDirection::Down << -1;
        // Still reached once it lies wholly that way.
        QTest::newRow("up to a stop above") << tall << 2 << TravelDirection::Up << 1;
        // clang-format on

        // A title's page scrolled to its first server: "Play" ends just
        // below the back chip, a few pixels farther up; the one in line
        // across (Play) is taken, not the chip in the corner.
        const QList<QRectF> scrolled{QRectF(40.8, 327.36, 734.4, 65.28), QRectF(344, 0, 122.3, 56),
                                     QRectF(482.3, 0, 268.2, 56), QRectF(16, 16, 44, 44)};
        // clang-format off
        QTest::newRow("up to the button in line, not the corner") << scrolled << 0 << TravelDirection::Up << 1;

        // Nothing in that direction at all.
        QTest::newRow("single stop") << QList<QRectF>{QRectF(0, 0, 10, 10)} << 0 << TravelDirection::Down << -1;
        // clang-format on
        // A slightly enlarged focused card (scaled 1.02) still finds its
        // neighbours, which it overlaps by a pixel.
        const QList<QRectF> scaled{QRectF(-1, -1.5, 102, 153), QRectF(100.5, 0, 100, 150)};
        QTest::newRow("scaled focus overlaps neighbour") << scaled << 0 << TravelDirection::Right << 1;
    }

    void picks() {
        QFETCH(QList<QRectF>, stops);
        QFETCH(int, from);
        QFETCH(TravelDirection, direction);
        QFETCH(int, expected);
        QList<QRectF> others = stops;
        const QRectF origin = others.takeAt(from);
        int picked = pickInDirection(origin, others, direction);
        // Back to indexes of the full list.
        if (picked >= from)
            ++picked;
        QCOMPARE(picked, expected);
    }
};

QTEST_GUILESS_MAIN(TstTraversal)
#include "tst_traversal.moc"
