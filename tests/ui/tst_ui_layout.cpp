#include "ui/CardFace.h"
#include "ui/FocusFrame.h"
#include "ui/Icons.h"
#include "ui/KeyAnswerLog.h"
#include "ui/ProgressArc.h"
#include "ui/ScrollIntoView.h"
#include "ui/ShownTextLog.h"
#include "ui/SoftGlow.h"
#include "ui/UiScale.h"

#include <QBuffer>
#include <QFile>
#include <QMetaProperty>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRawFont>
#include <QTest>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace kivo::ui;

class TestUiLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void centredPosition_data() {
        QTest::addColumn<QSizeF>("viewport");
        QTest::addColumn<QRectF>("content");
        QTest::addColumn<QRectF>("item");
        QTest::addColumn<QPointF>("expected");

        const QSizeF row(600, 300);
        const QRectF longRow(0, 0, 2000, 300);
        // clang-format off
        QTest::newRow("middle of a row") << row << longRow << QRectF(900, 0, 200, 300) << QPointF(700, 0);
        QTest::newRow("first card stays at the start") << row << longRow << QRectF(0, 0, 200, 300) << QPointF(0, 0);
        QTest::newRow("card at the right edge") << row << longRow << QRectF(400, 0, 200, 300) << QPointF(200, 0);
        QTest::newRow("last card clamps at the end") << row << longRow << QRectF(1800, 0, 200, 300) << QPointF(1400, 0);
        QTest::newRow("content shorter than the viewport") << row << QRectF(0, 0, 500, 300) << QRectF(300, 0, 200, 300) << QPointF(0, 0);
        QTest::newRow("both axes of a grid") << QSizeF(800, 600) << QRectF(0, 0, 1600, 3000) << QRectF(1000, 2000, 200, 300) << QPointF(700, 1850);
        // A list whose content begins before 0 and that has margins: the
        // bounds are the extent, not 0 and the content size.
        QTest::newRow("origin and margins, start") << QSizeF(400, 400) << QRectF(-140, -20, 1000, 400) << QRectF(-120, 0, 100, 400) << QPointF(-140, -20);
        QTest::newRow("origin and margins, end") << QSizeF(400, 400) << QRectF(-140, -20, 1000, 400) << QRectF(700, 0, 100, 400) << QPointF(460, -20);
        QTest::newRow("item larger than the viewport") << QSizeF(300, 300) << QRectF(0, 0, 3000, 3000) << QRectF(1000, 1000, 500, 500) << QPointF(1100, 1100);
        // clang-format on
    }
    void centredPosition() {
        QFETCH(QSizeF, viewport);
        QFETCH(QRectF, content);
        QFETCH(QRectF, item);
        QFETCH(QPointF, expected);
        QCOMPARE(centredContentPosition(viewport, content, item), expected);
    }

    // The layout's scale: the design height fills the window unless the
    // canvas would be narrower than the narrowest it holds; the device
    // pixel ratio multiplies the pictures' pixels, not the layout.
    void uiScale_data() {
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<qreal>("factor");
        QTest::addColumn<QSizeF>("canvas");
        QTest::addColumn<qreal>("pixelRatio");
        // clang-format off
        QTest::newRow("720p") << QSizeF(1280, 720) << 1.0 << 1.0 << QSizeF(1280, 720) << 1.0;
        QTest::newRow("1080p") << QSizeF(1920, 1080) << 1.0 << 1.5 << QSizeF(1280, 720) << 1.5;
        QTest::newRow("4K") << QSizeF(3840, 2160) << 1.0 << 3.0 << QSizeF(1280, 720) << 3.0;
        QTest::newRow("DPR 2 (a 2560 x 1440 window)") << QSizeF(1280, 720) << 2.0 << 1.0 << QSizeF(1280, 720) << 2.0;
        QTest::newRow("4K at DPR 2") << QSizeF(1920, 1080) << 2.0 << 1.5 << QSizeF(1280, 720) << 3.0;
        QTest::newRow("minimum window") << QSizeF(800, 600) << 1.0 << 600.0 / 720 << QSizeF(960, 720) << 600.0 / 720;
        QTest::newRow("wider: more canvas width") << QSizeF(2560, 1080) << 1.0 << 1.5 << QSizeF(2560 / 1.5, 720) << 1.5;
        QTest::newRow("4:3") << QSizeF(1024, 768) << 1.0 << 1024.0 / 960 << QSizeF(960, 720) << 1024.0 / 960;
        QTest::newRow("taller than wide: the narrowest width") << QSizeF(800, 1200) << 1.0 << 800.0 / 960 << QSizeF(960, 1440) << 800.0 / 960;
        QTest::newRow("empty window: unscaled") << QSizeF(0, 0) << 1.0 << 1.0 << QSizeF(0, 0) << 1.0;
        QTest::newRow("no ratio yet") << QSizeF(1280, 720) << 0.0 << 1.0 << QSizeF(1280, 720) << 1.0;
        // clang-format on
    }
    void uiScale() {
        QFETCH(QSizeF, window);
        QFETCH(qreal, dpr);
        QFETCH(qreal, factor);
        QFETCH(QSizeF, canvas);
        QFETCH(qreal, pixelRatio);
        const UiScale scale = uiScaleFor(window, dpr);
        QCOMPARE(scale.factor, factor);
        QVERIFY2(std::abs(scale.logicalSize.width() - canvas.width()) < 1e-9 &&
                     std::abs(scale.logicalSize.height() - canvas.height()) < 1e-9,
                 qPrintable(QStringLiteral("%1x%2").arg(scale.logicalSize.width()).arg(scale.logicalSize.height())));
        QCOMPARE(scale.pixelRatio, pixelRatio);
        // The canvas fills the window exactly.
        QCOMPARE(scale.logicalSize * scale.factor, window);
    }

    void picturePixelsRoundUp() {
        QCOMPARE(picturePixels(QSizeF(100, 150), 3), QSize(300, 450));
        QCOMPARE(picturePixels(QSizeF(163.2, 245), 1.5), QSize(245, 368));
        QCOMPARE(picturePixels(QSizeF(0.1, 0), 2), QSize(1, 0));
        QCOMPARE(picturePixels(QSizeF(100, 100), 1.1), QSize(110, 110));
    }

    void startWindowSize_data() {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("expected");
        // clang-format off
        QTest::newRow("1080p screen") << QSize(1920, 1080) << QSize(1280, 720);
        QTest::newRow("4K screen") << QSize(3840, 2160) << QSize(2560, 1440);
        QTest::newRow("1440p screen, a panel off it") << QSize(2560, 1400) << QSize(1658, 933);
        QTest::newRow("ultra-wide: the height decides") << QSize(3440, 1440) << QSize(1706, 960);
        QTest::newRow("small screen: the design size") << QSize(1366, 768) << QSize(1280, 720);
        QTest::newRow("too small for that: the minimum") << QSize(1024, 768) << QSize(800, 600);
        QTest::newRow("unknown screen") << QSize() << QSize(1280, 720);
        // clang-format on
    }
    void startWindowSize() {
        QFETCH(QSize, available);
        QFETCH(QSize, expected);
        QCOMPARE(kivo::ui::startWindowSize(available), expected);
    }

    // The focus look drawn for a canvas three times as large: the same
    // picture in three times the pixels, the outline three times as wide
    // (sharp, not a thin line stretched).
    void focusFrameInPixels() {
        kivo::ui::FocusFrame::Look look;
        look.glowColor = QColor(229, 72, 77, 89);
        look.outlineColor = QColor(91, 155, 255);
        look.outlineWidth = 1.4;
        look.radius = 12;
        const kivo::ui::FocusFrame::Look tripled = kivo::ui::FocusFrame::inPixels(look, 3);
        QCOMPARE(tripled.glowBlur, 48.0);
        QCOMPARE(tripled.glowOffset, 18.0);
        QCOMPARE(tripled.radius, 36.0);
        const QImage frame = kivo::ui::FocusFrame::render(picturePixels(QSizeF(180, 270), 3), tripled);
        QCOMPARE(frame.size(), QSize(540 + 96, 810 + 114));
        // Mid-side, the outline covers the first four pixels inside the edge.
        const QPoint edge(48, 48 + 405);
        for (int x = 0; x < 4; ++x)
            QVERIFY2(qAlpha(frame.pixel(edge + QPoint(x, 0))) > 200, qPrintable(QString::number(x)));
        QCOMPARE(qAlpha(frame.pixel(edge + QPoint(6, 0))), 0);
    }

    // Every named icon is a glyph the embedded font has.
    void iconFontHasEveryGlyph() {
        QFile file(Icons::fontResource());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QRawFont font(file.readAll(), 24);
        QVERIFY(font.isValid());
        QVERIFY(!Icons::fontFamily().isEmpty());
        Icons icons;
        const QMetaObject *meta = icons.metaObject();
        int checked = 0;
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (QByteArray(property.name()) == "fontFamily")
                continue;
            const QString glyph = property.read(&icons).toString();
            QCOMPARE(glyph.size(), 1);
            QVERIFY2(font.supportsCharacter(glyph.at(0)), property.name());
            ++checked;
        }
        QVERIFY(checked >= 29);
    }

    // The glow is the shape, blurred: solid inside, fading across the
    // border, clear at the outer edge.
    void glowFadesOutward() {
        const QImage glow = SoftGlow::render(QSize(100, 80), QColor(255, 0, 0, 255), 8, 16);
        QCOMPARE(glow.size(), QSize(100, 80));
        const int centre = qAlpha(glow.pixel(50, 40));
        const int edge = qAlpha(glow.pixel(16, 40));
        const int outside = qAlpha(glow.pixel(0, 40));
        QCOMPARE(centre, 255);
        QVERIFY2(edge > 40 && edge < 220, qPrintable(QString::number(edge)));
        QVERIFY2(outside < 16, qPrintable(QString::number(outside)));
    }

    // The focus look around a tile: the glow spreads further below than
    // above (it is moved down), the outline runs along the tile's edge, the
    // tile's own area stays clear, and the strips drawn hold every pixel
    // that is not clear.
    void focusFrameRing() {
        kivo::ui::FocusFrame::Look look;
        look.glowColor = QColor(229, 72, 77, 89);
        look.glowBlur = 16;
        look.glowOffset = 6;
        look.outlineColor = QColor(91, 155, 255);
        look.outlineWidth = 1.4;
        look.radius = 12;
        const QSize tile(180, 270);
        const QImage frame = kivo::ui::FocusFrame::render(tile, look);
        QCOMPARE(frame.size(), QSize(180 + 32, 270 + 38));
        const QPoint origin(16, 16);
        // Clear inside, the outline on the edge (mid-side, away from corners).
        QCOMPARE(qAlpha(frame.pixel(origin + QPoint(90, 135))), 0);
        QCOMPARE(qAlpha(frame.pixel(origin + QPoint(4, 135))), 0);
        const QRgb edge = frame.pixel(origin + QPoint(0, 135));
        QVERIFY2(qAlpha(edge) > 200 && qBlue(edge) > qRed(edge), qPrintable(QString::number(edge, 16)));
        // Just outside the corners the rounded tile leaves room for the glow.
        const int above = qAlpha(frame.pixel(origin + QPoint(90, -4)));
        const int below = qAlpha(frame.pixel(origin + QPoint(90, 270 + 3)));
        QVERIFY2(below > above && above > 0, qPrintable(QStringLiteral("%1 %2").arg(above).arg(below)));

        const QList<QRect> strips = kivo::ui::FocusFrame::strips(tile, look);
        QCOMPARE(strips.size(), 4);
        int outside = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const bool covered = std::any_of(strips.cbegin(), strips.cend(),
                                                 [&](const QRect &strip) { return strip.contains(x, y); });
                if (!covered && qAlpha(frame.pixel(x, y)) > 0)
                    ++outside;
            }
        QCOMPARE(outside, 0);
        // ... and leave the middle of the tile out.
        for (const QRect &strip : strips)
            QVERIFY(!strip.contains(origin + QPoint(90, 135)));

        // Behind a translucent tile: the glow within the tile's shape only,
        // drawn over the tile's area, without the outline.
        look.behind = true;
        const QImage behind = kivo::ui::FocusFrame::render(tile, look);
        QCOMPARE(kivo::ui::FocusFrame::strips(tile, look), QList<QRect>{QRect(origin, tile)});
        QVERIFY(qAlpha(behind.pixel(origin + QPoint(90, 135))) > 0);
        QCOMPARE(qAlpha(behind.pixel(origin + QPoint(90, -4))), 0);
        QCOMPARE(qAlpha(behind.pixel(origin + QPoint(90, 270 + 3))), 0);
        QVERIFY(qBlue(behind.pixel(origin + QPoint(0, 135))) <= qRed(behind.pixel(origin + QPoint(0, 135))));
    }

    // The progress ring: three quarters of a circle, clockwise from three
    // o'clock to twelve, the quarter between them open.
    void progressArcOpenQuarter() {
        const QImage arc = kivo::ui::ProgressArc::render(QSize(24, 24), Qt::white, 2);
        const auto inked = [&](qreal degrees) {
            const qreal r = 11, a = qDegreesToRadians(degrees);
            return qAlpha(arc.pixel(int(12 + r * std::cos(a)), int(12 - r * std::sin(a)))) > 100;
        };
        QVERIFY(inked(-10)); // just below three o'clock
        QVERIFY(inked(-90)); // six
        QVERIFY(inked(180)); // nine
        QVERIFY(inked(100)); // just left of twelve
        QVERIFY(!inked(45)); // the open quarter
        QCOMPARE(qAlpha(arc.pixel(12, 12)), 0);
    }

    // A card's face in one picture: opaque only when square over an opaque
    // poster (so the software scene graph copies it), clear outside rounded
    // corners; the title in two lines at most, the badges in their order.
    void composedCardFace() {
        QImage poster(180, 270, QImage::Format_RGB32);
        poster.fill(QColor(20, 120, 200));
        kivo::ui::CardFaceContent content;
        content.title = QStringLiteral("A Title Far Too Long To Fit Into Two Lines Of A Narrow Poster Card");
        content.metaLine = QStringLiteral("2024");
        content.badges = {{QStringLiteral("Premium"), kivo::catalog::badge::Tone::Accent},
                          {QStringLiteral("18+"), kivo::catalog::badge::Tone::Danger},
                          {QStringLiteral("4K"), kivo::catalog::badge::Tone::Neutral}};
        content.size = QSizeF(180, 270);

        const kivo::ui::ComposedFace square = kivo::ui::composeCardFace(content, poster);
        QCOMPARE(square.image.format(), QImage::Format_RGB32);
        QCOMPARE(square.image.size(), QSize(180, 270));
        // The poster shows above the shade, darker below it.
        QCOMPARE(square.image.pixelColor(90, 100), QColor(20, 120, 200));
        QVERIFY(qBlue(square.image.pixel(90, 265)) < 60);
        QCOMPARE(square.badges, QStringList({"Premium", "18+", "4K"}));
        QCOMPARE(square.metaLine, QStringLiteral("2024"));
        QCOMPARE(square.titleLines.size(), 2);
        QVERIFY(square.titleLines.at(0).startsWith(QStringLiteral("A Title")));
        QVERIFY2(square.titleLines.at(1).endsWith(QChar(0x2026)), qPrintable(square.titleLines.at(1)));

        content.radius = 12;
        const kivo::ui::ComposedFace rounded = kivo::ui::composeCardFace(content, poster);
        QVERIFY(rounded.image.hasAlphaChannel());
        QCOMPARE(qAlpha(rounded.image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(rounded.image.pixel(90, 100)), 255);

        content.radius = 0;
        const kivo::ui::ComposedFace empty = kivo::ui::composeCardFace(content, QImage());
        QVERIFY(empty.image.hasAlphaChannel());
        QVERIFY(qAlpha(empty.image.pixel(90, 100)) < 40);
    }

    // At any pixel ratio the face is the same picture in more or fewer
    // pixels: above 1 (a large window) and below it (the smallest window),
    // where the texts at the bottom are drawn inside it too.
    void composedCardFaceAtAnyRatio_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("smallest window") << 600.0 / 720;
        QTest::newRow("half") << 0.5;
        QTest::newRow("4K") << 3.0;
    }
    void composedCardFaceAtAnyRatio() {
        QFETCH(qreal, ratio);
        kivo::ui::CardFaceContent content;
        content.title = QStringLiteral("The Silent Harbor");
        content.metaLine = QStringLiteral("1995 \u2022 5.5");
        content.size = QSizeF(163, 245);
        content.palette.shade = Qt::black;
        content.palette.text = Qt::white;
        QImage poster(163, 245, QImage::Format_RGB32);
        poster.fill(QColor(20, 120, 200));
        const QImage unit = kivo::ui::composeCardFace(content, poster).image;
        content.pixelRatio = ratio;
        const QImage scaled = kivo::ui::composeCardFace(content, poster).image;
        QCOMPARE(scaled.size(), picturePixels(content.size, ratio));
        QCOMPARE(scaled.devicePixelRatio(), ratio);
        // The brightest pixel of the caption's area (the meta line, the
        // title) is the text's in both.
        const auto brightestBelow = [](const QImage &image, qreal from) {
            int best = 0;
            for (int y = int(image.height() * from); y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    best = std::max(best, qGray(image.pixel(x, y)));
            return best;
        };
        QVERIFY(brightestBelow(unit, 0.9) > 150);
        QVERIFY2(brightestBelow(scaled, 0.9) > 150, "the meta line is inside the face");
    }

    // A poster fills the card as a cover fit: scaled to reach both sides,
    // cropped around its centre; what is not a picture is no poster.
    void posterCoversTheCard() {
        QImage wide(400, 200, QImage::Format_RGB32);
        wide.fill(Qt::red);
        QPainter(&wide).fillRect(QRect(150, 0, 100, 200), Qt::green);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(wide.save(&buffer, "PNG"));
        const QImage cover = kivo::ui::decodePoster(bytes, QSize(100, 150));
        QCOMPARE(cover.size(), QSize(100, 150));
        // 400 x 200 scaled to 300 x 150, columns 100 to 200 kept: the green
        // band (scaled to 112 to 187) in the middle, red at the edges.
        QCOMPARE(cover.pixelColor(50, 75), QColor(Qt::green));
        QCOMPARE(cover.pixelColor(3, 75), QColor(Qt::red));
        QCOMPARE(cover.pixelColor(96, 75), QColor(Qt::red));
        QVERIFY(kivo::ui::decodePoster(QByteArrayLiteral("not a picture"), QSize(100, 150)).isNull());
    }

    // The display server's 32-bit millisecond stamps against this machine's
    // monotonic clock: a short wait, one across the wrap, and a stamp from
    // another clock, which gives no figure rather than a wrong one.
    void keyStampWait_data() {
        QTest::addColumn<quint64>("stamp");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("expected");
        // clang-format off
        QTest::newRow("short") << quint64(5'000'000) << qint64(5'000'012) << qint64(12);
        QTest::newRow("the stamp's 32 bits wrapped") << quint64(0xffff'fff0) << qint64(0x1'0000'0010) << qint64(0x20);
        QTest::newRow("same clock, higher bits dropped") << quint64(1000) << qint64(0x7'0000'1000) << qint64(3096);
        QTest::newRow("another clock") << quint64(4'000'000'000) << qint64(1000) << qint64(-1);
        // clang-format on
    }
    void keyStampWait() {
        QFETCH(quint64, stamp);
        QFETCH(qint64, now);
        QFETCH(qint64, expected);
        QCOMPARE(KeyAnswerLog::sinceStamp(stamp, now), expected);
    }

    // The drawn lines of a message: narrower than its item when centred or
    // right-aligned, moved by the padding; and the log line holds no URL
    // query of the text.
    void shownTextPlace() {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n"
                          "Item { x: 100; y: 50\n"
                          "  Text { objectName: 'centred'; width: 400; text: 'Request timed out'; font.pixelSize: 20;"
                          "         horizontalAlignment: Text.AlignHCenter }\n"
                          "  Text { objectName: 'right'; y: 100; width: 400; text: 'Request timed out';"
                          "         font.pixelSize: 20; horizontalAlignment: Text.AlignRight; rightPadding: 10;"
                          "         topPadding: 8 }\n"
                          "}",
                          QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *centred = root->findChild<QQuickItem *>(QStringLiteral("centred"));
        auto *right = root->findChild<QQuickItem *>(QStringLiteral("right"));
        const double width = centred->property("contentWidth").toDouble();
        QVERIFY(width > 40 && width < 300);
        const QRectF a = ShownTextLog::drawnRect(centred);
        QCOMPARE(a.x(), 100 + (400 - width) / 2);
        QCOMPARE(a.y(), 50.0);
        QCOMPARE(a.width(), width);
        const QRectF b = ShownTextLog::drawnRect(right);
        QCOMPARE(b.right(), 100 + 400 - 10.0);
        QCOMPARE(b.y(), 50 + 100 + 8.0);
    }
    void shownTextLine() {
        const QString line = ShownTextLog::logLine(
            QStringLiteral("errorText"), QRect(10, 20, 300, 18),
            QStringLiteral(
                "Network error: Error transferring https://h/api/v1/search?q=secret&page=1 - server\nreplied"));
        QCOMPARE(line, QStringLiteral("text shown: errorText 10 20 300 18 Network error: Error transferring "
                                      "https://h/api/v1/search?\u2026 - server replied"));
    }
};

QTEST_MAIN(TestUiLayout)
#include "tst_ui_layout.moc"
