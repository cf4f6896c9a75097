#pragma once

#include <QColor>
#include <QImage>
#include <QPropertyAnimation>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace kivo::ui {

// The focus look of a tile as one picture that every tile of a size
// shares: a glow around the tile (its shape, moved down and blurred) and
// an outline along the tile's inner edge, with the rest of the tile's area
// left clear. The item covers the tile; the picture reaches `glowBlur`
// beyond it on every side (and `glowOffset` further down).
//
// The picture is drawn as four strips (above, below, left and right of the
// clear middle), so the middle is never drawn at all: on the software
// scene graph a frame that moves the focused tile copies only the ring,
// where a glow behind the tile and an outline over it cost a blend of the
// whole glow and a rounded frame painted anew.
//
// A tile whose content lets what is behind it show (a translucent chip)
// also has the glow behind it: a second frame, `behind` its content, draws
// the part of the glow within the tile's shape (and no outline). An opaque
// card needs none.
//
// `shown` fades the frame in and out over `fadeMs`; on the software scene
// graph it shows and hides at once, as a fade there blends the ring of
// every tile the focus passed lately in every frame.
class FocusFrame : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor glowColor READ glowColor WRITE setGlowColor NOTIFY lookChanged)
    Q_PROPERTY(qreal glowBlur READ glowBlur WRITE setGlowBlur NOTIFY lookChanged)
    Q_PROPERTY(qreal glowOffset READ glowOffset WRITE setGlowOffset NOTIFY lookChanged)
    Q_PROPERTY(QColor outlineColor READ outlineColor WRITE setOutlineColor NOTIFY lookChanged)
    Q_PROPERTY(qreal outlineWidth READ outlineWidth WRITE setOutlineWidth NOTIFY lookChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY lookChanged)
    Q_PROPERTY(bool behind READ behind WRITE setBehind NOTIFY lookChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
public:
    static constexpr int fadeMs = 120;

    struct Look {
        QColor glowColor = Qt::transparent;
        qreal glowBlur = 16;
        qreal glowOffset = 6;
        QColor outlineColor = Qt::transparent;
        qreal outlineWidth = 1;
        qreal radius = 0;
        // The glow within the tile instead of the ring around it.
        bool behind = false;
    };

    explicit FocusFrame(QQuickItem *parent = nullptr);

    QColor glowColor() const { return m_look.glowColor; }
    void setGlowColor(const QColor &color);
    qreal glowBlur() const { return m_look.glowBlur; }
    void setGlowBlur(qreal blur);
    qreal glowOffset() const { return m_look.glowOffset; }
    void setGlowOffset(qreal offset);
    QColor outlineColor() const { return m_look.outlineColor; }
    void setOutlineColor(const QColor &color);
    qreal outlineWidth() const { return m_look.outlineWidth; }
    void setOutlineWidth(qreal width);
    qreal radius() const { return m_look.radius; }
    void setRadius(qreal radius);
    bool behind() const { return m_look.behind; }
    void setBehind(bool behind);
    bool shown() const { return m_shown; }
    void setShown(bool shown);

    // The look in pixels at `pixelRatio` pixels a unit: blur, offset,
    // outline and corners that many times as large.
    static Look inPixels(Look look, qreal pixelRatio);
    // How far the picture reaches beyond the tile on each side.
    static QMarginsF reach(const Look &look);
    // The picture for a tile of `tile` pixels: the tile's top-left corner
    // sits at (left reach, top reach). Exposed for tests.
    static QImage render(const QSize &tile, const Look &look);
    // The parts of a picture that hold everything but what is clear, in
    // picture pixels: the strips above, below, left and right of the clear
    // middle; behind a tile, the tile's own area.
    static QList<QRect> strips(const QSize &tile, const Look &look);

Q_SIGNALS:
    void lookChanged();
    void shownChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    Look m_look;
    bool m_shown = false;
    QPropertyAnimation *m_fade = nullptr;
    QString m_textureKey;
};

} // namespace kivo::ui
