#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace kivo::ui {

// A blurred rounded rectangle: the glow of a focused tile, the shadow of a
// panel. The shape fills the item inset by `blur` on every side; the blur
// spreads into that border.
class SoftGlow : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY lookChanged)
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY lookChanged)
public:
    explicit SoftGlow(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    qreal blur() const { return m_blur; }
    void setBlur(qreal blur);

    // The picture of a glow of the given outer size (exposed for tests).
    static QImage render(const QSize &size, const QColor &color, qreal radius, qreal blur);

Q_SIGNALS:
    void lookChanged();

protected:
    // The shared picture as the texture of one image node, made again only
    // when the size or the look changes (a painted item would paint it
    // into a buffer of its own each time it shows).
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    QColor m_color = Qt::black;
    qreal m_radius = 0;
    qreal m_blur = 16;
    QString m_textureKey;
};

} // namespace kivo::ui
