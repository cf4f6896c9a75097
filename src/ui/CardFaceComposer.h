#pragma once

// Composing a poster card's face: its poster, badges, shade and texts drawn
// into one image, on a worker pool of its own, away from the UI thread.

#include "catalog/state/ContentSummaryItem.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QFuture>
#include <QImage>
#include <QSizeF>
#include <QStringList>

#include <vector>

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

// A face composed on the worker pool; `failed` when the poster's bytes were
// not a picture (the face then shows the TV icon instead).
struct CardFaceResult {
    ComposedFace face;
    bool failed = false;
};

// Decodes the poster (when there are bytes) and composes the face on the
// composing pool. A face with its picture goes ahead of the faces still
// waiting for theirs: the first pictures show while the rest of a row
// composes.
QFuture<CardFaceResult> composeCardFaceLater(const CardFaceContent &content, const QByteArray &poster);

} // namespace kivo::ui
