#include "ui/Icons.h"
#include "ui/ScrollIntoView.h"
#include "ui/SoftGlow.h"

#include <QFile>
#include <QMetaProperty>
#include <QRawFont>
#include <QTest>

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
        QTest::newRow("middle of a row") << row << longRow << QRectF(900, 0, 200, 300) << QPointF(700, 0);
        QTest::newRow("first card stays at the start") << row << longRow << QRectF(0, 0, 200, 300) << QPointF(0, 0);
        QTest::newRow("card at the right edge") << row << longRow << QRectF(400, 0, 200, 300) << QPointF(200, 0);
        QTest::newRow("last card clamps at the end") << row << longRow << QRectF(1800, 0, 200, 300) << QPointF(1400, 0);
        QTest::newRow("content shorter than the viewport")
            << row << QRectF(0, 0, 500, 300) << QRectF(300, 0, 200, 300) << QPointF(0, 0);
        QTest::newRow("both axes of a grid")
            << QSizeF(800, 600) << QRectF(0, 0, 1600, 3000) << QRectF(1000, 2000, 200, 300) << QPointF(700, 1850);
        // A list whose content begins before 0 and that has margins: the
        // bounds are the extent, not 0 and the content size.
        QTest::newRow("origin and margins, start")
            << QSizeF(400, 400) << QRectF(-140, -20, 1000, 400) << QRectF(-120, 0, 100, 400) << QPointF(-140, -20);
        QTest::newRow("origin and margins, end")
            << QSizeF(400, 400) << QRectF(-140, -20, 1000, 400) << QRectF(700, 0, 100, 400) << QPointF(460, -20);
        QTest::newRow("item larger than the viewport")
            << QSizeF(300, 300) << QRectF(0, 0, 3000, 3000) << QRectF(1000, 1000, 500, 500) << QPointF(1100, 1100);
    }
    void centredPosition() {
        QFETCH(QSizeF, viewport);
        QFETCH(QRectF, content);
        QFETCH(QRectF, item);
        QFETCH(QPointF, expected);
        QCOMPARE(centredContentPosition(viewport, content, item), expected);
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
};

QTEST_MAIN(TestUiLayout)
#include "tst_ui_layout.moc"
