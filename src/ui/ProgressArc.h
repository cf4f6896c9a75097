#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace kivo::ui {

// A three-quarter ring that turns in steps: the picture of a progress
// indicator. Every arc shares one clock that moves them all a step on
// twelve times a second, so any number of them on screen (a grid of cards
// whose pictures load) cost one redraw per step together. A ring turned at
// the display's rate would keep the window redrawing at every refresh, on
// the software scene graph as fast as it can.
class ProgressArc : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    Q_PROPERTY(qreal stroke READ stroke WRITE setStroke NOTIFY lookChanged)
    // Turns while true (and while the arc is visible).
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
public:
    static constexpr int stepsPerTurn = 12;
    static constexpr int stepMs = 1000 / stepsPerTurn;

    explicit ProgressArc(QQuickItem *parent = nullptr);
    ~ProgressArc() override;

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal stroke() const { return m_stroke; }
    void setStroke(qreal stroke);
    bool running() const { return m_running; }
    void setRunning(bool running);

    // The arc in a square of `pixels` (exposed for tests).
    static QImage render(const QSize &pixels, const QColor &color, qreal stroke);

Q_SIGNALS:
    void lookChanged();
    void runningChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    void follow();
    void turn(int step);

    QColor m_color = Qt::white;
    qreal m_stroke = 2;
    bool m_running = true;
    bool m_following = false;
    QString m_textureKey;
};

} // namespace kivo::ui
