#pragma once

// The poster card's face as a QML item: what it shows follows its summary,
// size and window; the picture is fetched (PosterStore.h), the face composed
// off the UI thread (CardFaceComposer.h) and kept (CardFaceCache.h), and
// drawn as one image node (CardFaceNode.h).

#include "catalog/state/ContentSummaryItem.h"
#include "core/LiveGuard.h"
#include "ui/CardFaceComposer.h"
#include "ui/CardFaceNode.h"
#include "ui/UiScale.h"

#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QVariantAnimation;

namespace kivo::ui {

// A poster card's face as one texture: the picture comes through the QML
// engine's network access (the shared disk cache), once per card and
// picture; the face is composed on a worker thread and drawn as a single
// image node. While the picture loads, the box with the texts shows (and
// `loading` is true); without a picture, or when it fails, the box with the
// TV icon (a failed picture is asked for again later, PosterStore.h). A picture that came from the network fades in;
// one from a cache shows at once. The face is composed at the pixel ratio of the canvas the card is on, and again when
// that changes.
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
    // The size in pixels of the face shown now: the card's size times the
    // pixel ratio of the canvas it is on (UiScale.h).
    Q_PROPERTY(QSize pixels READ pixels NOTIFY statusChanged)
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
    QSize pixels() const { return m_shown.image.size(); }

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
    void fetchPicture(QQmlEngine &engine, const QString &url);
    void retryLater();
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
    // Advanced by every composing and every face shown at once: a face
    // composed before the last is dropped.
    core::Epoch m_faces;
    Look m_look;
    CardFacePalette m_palette;
    bool m_paletteRead = false;
    QString m_url;
    // The picture this card waits for.
    QString m_fetching;
    bool m_retryPending = false;
    QByteArray m_poster;
    ComposedFace m_shown;
    // The face waiting to be made a texture, and what the next frame does.
    CardFaceFrame m_frame;
    QVariantAnimation *m_fadeAnimation = nullptr;
    UiCanvasWatch m_canvas;
};

} // namespace kivo::ui
