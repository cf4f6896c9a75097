#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace kivo::ui {

// A linear gradient from `from` to `to`, top to bottom, or left to right
// when `horizontal`: the darkening under a card's texts.
class Shade : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor from MEMBER m_from WRITE setFrom NOTIFY shadeChanged)
    Q_PROPERTY(QColor to MEMBER m_to WRITE setTo NOTIFY shadeChanged)
    Q_PROPERTY(bool horizontal MEMBER m_horizontal WRITE setHorizontal NOTIFY shadeChanged)
public:
    explicit Shade(QQuickItem *parent = nullptr);

    void setFrom(const QColor &color);
    void setTo(const QColor &color);
    void setHorizontal(bool horizontal);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void shadeChanged();

private:
    QImage draw(const QSize &size) const;

    QColor m_from = Qt::transparent;
    QColor m_to = Qt::black;
    bool m_horizontal = false;
};

} // namespace kivo::ui
