#pragma once

#include "catalog/state/ContentSummaryItem.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class QQmlEngine;
class QVariantAnimation;

class QQmlEngine;

namespace kivo::ui {

// The colours of a poster card's face (the theme's).
struct CardFacePalette {
    QColor text = Qt::white;
    QColor textMuted = Qt::lightGray;
    QColor placeholder = QColor(255, 255, 255, 13);
    QColor shadeClear = Qt::transparent;
    QColor shade = QColor(0, 0, 0, 219);
    QColor accent = Qt::red;
    QColor danger = Qt::darkRed;
    QColor neutral = QColor(255, 255, 255, 41);
};

// Everything a poster card's face shows but the poster itself.
struct CardFaceContent {
    QString title;
    QString metaLine;
    std::vector<catalog::CardBadge> badges;
    QSizeF size;
    qreal pixelRatio = 1;
    // Rounded corners (transparent outside them); square otherwise.
    qreal radius = 0;
    // The TV icon of a card without a picture.
    bool tvIcon = false;
    QFont font;
    QString iconFamily;
    CardFacePalette palette;
};

struct ComposedFace {
    QImage image;
    // What was drawn: the title's lines (the last one elided when the title
    // needed more), the meta line, the badges in their order.
    QStringList titleLines;
    QString metaLine;
    QStringList badges;
};

// The poster decoded to cover `pixels` (cropped around its centre, as a
// cover fit); a null image when the bytes are not a picture.
QImage decodePoster(const QByteArray &bytes, const QSize &pixels);

// The face of a poster card in one image: the poster (or the faint
// placeholder box), the badges top left, the darkening gradient at the
// bottom and over it the title (two lines at most) and the meta line.
// Opaque (RGB32) when the corners are square and the poster is opaque, so
// the software scene graph copies it instead of blending it. Safe to call
// off the UI thread.
ComposedFace composeCardFace(const CardFaceContent &content, const QImage &poster);

// Starts fetching card pictures ahead of the cards that will show them, in
// the order given (a page that knows its first screen asks for it while
// its cards are still being made). Cards that ask later wait for the same
// answer; pictures already kept are skipped. UI thread only.
void prefetchCardPictures(QQmlEngine &engine, const QStringList &urls);

// A poster card's face as one texture: the picture comes through the QML
// engine's network access (the shared disk cache), once per card and
// picture; the face is composed on a worker thread and drawn as a single
// image node. While the picture loads, the box with the texts shows (and
// `loading` is true); without a picture, or when it fails, the box with the
// TV icon. A picture that came from the network fades in; one from a cache
// shows at once.
class CardFace : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kivo::catalog::ContentSummaryItem summary READ summary WRITE setSummary NOTIFY summaryChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    // Image.Null, Image.Ready, Image.Loading or Image.Error, as an Image's.
    Q_PROPERTY(int status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY statusChanged)
    Q_PROPERTY(bool showsPlaceholder READ showsPlaceholder NOTIFY statusChanged)
    // What the face shows now (empty until it is first drawn).
    Q_PROPERTY(QStringList titleLines READ titleLines NOTIFY drawn)
    Q_PROPERTY(QString metaLine READ metaLine NOTIFY drawn)
    Q_PROPERTY(QStringList badges READ badges NOTIFY drawn)
public:
    enum Status { Null, Ready, Loading, Error };

    explicit CardFace(QQuickItem *parent = nullptr);
    ~CardFace() override;

    catalog::ContentSummaryItem summary() const { return m_summary; }
    void setSummary(const catalog::ContentSummaryItem &summary);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    int status() const { return m_status; }
    bool loading() const { return m_status == Loading; }
    bool showsPlaceholder() const { return m_status == Null || m_status == Error; }
    QStringList titleLines() const { return m_shown.titleLines; }
    QString metaLine() const { return m_shown.metaLine; }
    QStringList badges() const { return m_shown.badges; }

Q_SIGNALS:
    void summaryChanged();
    void radiusChanged();
    void statusChanged();
    void drawn();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    void scheduleSettle();
    void settle();
    void compose(const QByteArray &poster, bool fadeIn);
    void show(ComposedFace face, Status status, bool fadeIn);
    void setStatus(Status status);
    void readPalette();
    struct Look;
    std::optional<Look> currentLook() const;
    // The key of the face in the faces composed lately; shows a kept one.
    QString faceKey() const;
    bool showKeptFace();
    CardFaceContent content() const;

    // What a face is composed from.
    struct Look {
        catalog::ContentSummaryItem summary;
        QSize pixels;
        qreal radius = 0;
        qreal pixelRatio = 1;
        bool operator==(const Look &) const = default;
    };

    catalog::ContentSummaryItem m_summary;
    qreal m_radius = 0;
    Status m_status = Null;
    bool m_settlePending = false;
    // Bumped by every composing: a face composed before the last is dropped.
    quint64 m_generation = 0;
    Look m_look;
    CardFacePalette m_palette;
    bool m_paletteRead = false;
    QString m_url;
    // The picture this card waits for.
    QString m_fetching;
    QByteArray m_poster;
    ComposedFace m_shown;
    // The face waiting to be made a texture, and what the next frame does.
    QImage m_pending;
    bool m_faceChanged = false;
    bool m_startFade = false;
    bool m_endFade = false;
    qreal m_fade = 1;
    QVariantAnimation *m_fadeAnimation = nullptr;
};

} // namespace kivo::ui
