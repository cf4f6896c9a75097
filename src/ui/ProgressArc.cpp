#include "ui/ProgressArc.h"

#include "ui/CachedPicture.h"
#include "ui/UiScale.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSet>
#include <QTimer>

#include <cmath>

namespace kivo::ui {
namespace {

// The clock every turning arc follows: it runs while any arc does. It
// belongs to the application, so it ends with the event loop it runs on.
class ArcClock : public QObject {
public:
    static ArcClock *instance() {
        static QPointer<ArcClock> clock;
        // Made on first use. The QPointer turns null when the application deletes the clock, and
        // without an application none is made, so callers must check for null.
        if (!clock && QCoreApplication::instance())
            clock = new ArcClock(QCoreApplication::instance());
        return clock;
    }
    int step() const { return m_step; }
    void join(ProgressArc *arc) {
        m_arcs.insert(arc);
        if (!m_timer.isActive())
            m_timer.start();
    }
    void leave(ProgressArc *arc) {
        m_arcs.remove(arc);
        if (m_arcs.isEmpty())
            m_timer.stop();
    }

private:
    explicit ArcClock(QObject *parent) : QObject(parent) {
        m_timer.setInterval(ProgressArc::stepMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Steps run from 0 to 11 and wrap; each adds 30 degrees, so step 3 stands at 90.
            m_step = (m_step + 1) % ProgressArc::stepsPerTurn;
            for (ProgressArc *arc : std::as_const(m_arcs))
                arc->setRotation(360.0 * m_step / ProgressArc::stepsPerTurn);
        });
    }
    QTimer m_timer;
    QSet<ProgressArc *> m_arcs;
    int m_step = 0;
};

} // namespace

ProgressArc::ProgressArc(QQuickItem *parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    setTransformOrigin(Center);
    connect(this, &ProgressArc::lookChanged, this, [this] { update(); });
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
    connect(this, &QQuickItem::visibleChanged, this, &ProgressArc::follow);
}

ProgressArc::~ProgressArc() {
    // The clock holds plain pointers, so an arc that joined must leave before it dies, or the next
    // timeout would turn a deleted item.
    if (!m_following)
        return;
    if (ArcClock *clock = ArcClock::instance())
        clock->leave(this);
}

void ProgressArc::setColor(const QColor &color) {
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT lookChanged();
}

void ProgressArc::setStroke(qreal stroke) {
    // qFuzzyCompare is relative and finds nothing close to zero; adding 1 to both sides makes it
    // usable there.
    if (qFuzzyCompare(stroke + 1, m_stroke + 1))
        return;
    m_stroke = stroke;
    Q_EMIT lookChanged();
}

void ProgressArc::setRunning(bool running) {
    if (running == m_running)
        return;
    m_running = running;
    Q_EMIT runningChanged();
    follow();
}

void ProgressArc::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        follow();
}

// Follows the shared clock while it turns and shows; an arc that joins
// takes the clock's current step, so all arcs on screen turn together.
void ProgressArc::follow() {
    // isVisible() also covers hidden parents. An item gets its window after construction, which is
    // why itemChange() calls here too.
    const bool wanted = m_running && isVisible() && window();
    if (wanted == m_following)
        return;
    m_following = wanted;
    ArcClock *clock = ArcClock::instance();
    if (!clock)
        return;
    if (wanted) {
        clock->join(this);
        setRotation(360.0 * clock->step() / stepsPerTurn);
    } else {
        clock->leave(this);
    }
}

QImage ProgressArc::render(const QSize &pixels, const QColor &color, qreal stroke) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (pixels.isEmpty())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The largest centred square, inset by half the stroke because the pen straddles the line. For
    // 40 x 24 pixels and stroke 2 the side is 24 and the box is 22 wide, starting at (9, 1).
    const qreal side = std::min(pixels.width(), pixels.height());
    const QRectF box((pixels.width() - side) / 2 + stroke / 2, (pixels.height() - side) / 2 + stroke / 2, side - stroke,
                     side - stroke);
    // From three o'clock, three quarters of a turn clockwise.
    painter.drawArc(box, 0, -270 * 16);
    return image;
}

QSGNode *ProgressArc::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    const QString look = QStringLiteral("arc %1 %2").arg(m_color.rgba(), 0, 16).arg(m_stroke);
    // Drawn at the pixels it covers, so the ring stays sharp when scaled.
    const qreal ratio = UiCanvas::pixelRatioAt(this);
    const QImage picture = cachedPicture(
        size(), look, [this, ratio](const QSize &pixels) { return render(pixels, m_color, m_stroke * ratio); }, ratio);
    QSGImageNode *node = updatePictureNode(*this, old, picture, look, m_textureKey);
    // Turned by its item, the ring is sampled smoothly.
    if (node)
        node->setFiltering(QSGTexture::Linear);
    return node;
}

} // namespace kivo::ui
