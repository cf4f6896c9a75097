/*
 * Makes a card's face on a thread pool of its own. composeCardFaceLater copies its input into a
 * task, which decodes the poster and hands it to composeCardFace. That paints from back to front:
 * poster or placeholder, icon, badges, shade, then title and meta line, and records the texts it
 * drew beside the image. Layout is in units; the painter's scale and the poster's decoding take
 * care of the pixels.
 */
#include "ui/CardFaceComposer.h"

#include "ui/Icons.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtConcurrent/qtconcurrenttask.h>

#include <algorithm>
#include <cmath>

namespace kivo::ui {
namespace {

constexpr qreal inset = 12;

// Composing runs here, beside the image decoding of the views.
QThreadPool &composers() {
    // Made on first use, which must come after the application object exists: that object owns the
    // pool, and the pool's destructor waits for running tasks.
    static QThreadPool *pool = [] {
        auto *threads = new QThreadPool(qApp);
        threads->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        return threads;
    }();
    return *pool;
}

// The title laid out in `width`, wrapped at words (anywhere inside a word
// too long for a line), two lines at most, the last elided when the title
// goes on.
QStringList titleLines(const QString &title, const QFont &font, qreal width) {
    QStringList lines;
    if (title.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(title, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    constexpr int maxLines = 2;
    for (int n = 0; n < maxLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Text left after the second line means that the title goes on. The whole remainder is
        // then elided, because the line's own text already fits and would get no ellipsis.
        const bool more = n == maxLines - 1 && line.textStart() + line.textLength() < title.size();
        const QString text = title.mid(line.textStart(), more ? -1 : line.textLength());
        lines << (more ? QFontMetricsF(font).elidedText(text.simplified(), Qt::ElideRight, width) : text.trimmed());
    }
    layout.endLayout();
    return lines;
}

QColor badgeColour(catalog::badge::Tone tone, const CardFacePalette &palette) {
    switch (tone) {
    case catalog::badge::Tone::Accent:
        return palette.accent;
    case catalog::badge::Tone::Danger:
        return palette.danger;
    case catalog::badge::Tone::Neutral:
        break;
    }
    return palette.neutral;
}

// The badges from the top left corner, 6 apart, wrapping onto a new row
// where the next does not fit.
void drawBadges(QPainter &painter, const CardFaceContent &content, QStringList &shown) {
    QFont font = content.font;
    font.setPixelSize(11);
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    const QFontMetricsF metrics(font);
    const qreal right = content.size.width() - inset;
    constexpr qreal spacing = 6;
    qreal x = inset;
    qreal y = inset;
    qreal rowHeight = 0;
    painter.setFont(font);
    for (const catalog::CardBadge &badge : content.badges) {
        const qreal textWidth = std::ceil(metrics.horizontalAdvance(badge.text));
        const qreal textHeight = std::ceil(metrics.height());
        const QRectF chip(0, 0, textWidth + 14, textHeight + 6);
        // The first chip of a row stays even when it is too wide, as a new row would give it no
        // more room. On a card 180 wide the right edge is 168: after a chip of 60 the next starts
        // at 78, so one of 90 still fits and one of 91 wraps.
        if (x > inset && x + chip.width() > right) {
            x = inset;
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        const QRectF placed = chip.translated(x, y);
        painter.setPen(Qt::NoPen);
        painter.setBrush(badgeColour(badge.tone, content.palette));
        painter.drawRoundedRect(placed, 6, 6);
        painter.setPen(content.palette.text);
        painter.drawText(placed, Qt::AlignCenter, badge.text);
        shown << badge.text;
        x += chip.width() + spacing;
        rowHeight = std::max(rowHeight, chip.height());
    }
}

} // namespace

QImage decodePoster(const QByteArray &bytes, const QSize &pixels) {
    if (bytes.isEmpty() || pixels.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Read from the header where the format allows it, so the reader can scale while decoding
    // instead of producing the full picture first.
    const QSize natural = reader.size();
    if (natural.isValid() && !natural.isEmpty()) {
        // Cover: scaled so that both sides reach the box, then cropped.
        reader.setScaledSize(natural.scaled(pixels, Qt::KeepAspectRatioByExpanding));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.size() != pixels) {
        // The reader could not tell the size beforehand, so the picture was decoded in full and is
        // scaled to cover here.
        if (!natural.isValid())
            image = image.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // A square poster for a box of 200 by 300 was scaled to 300 by 300; 50 pixels go on the
        // left and on the right, none above or below.
        const QRect crop(QPoint((image.width() - pixels.width()) / 2, (image.height() - pixels.height()) / 2), pixels);
        image = image.copy(crop);
    }
    return image;
}

ComposedFace composeCardFace(const CardFaceContent &content, const QImage &poster) {
    ComposedFace face;
    const QSizeF size = content.size;
    const QSize pixels(int(std::ceil(size.width() * content.pixelRatio)),
                       int(std::ceil(size.height() * content.pixelRatio)));
    if (pixels.isEmpty())
        return face;
    // Rounded corners, the placeholder and a see-through poster need the alpha channel, so the
    // format is settled before painting starts.
    const bool opaque = content.radius <= 0 && !poster.isNull() && !poster.hasAlphaChannel();
    face.image = QImage(pixels, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and the clip below leaves the corners unpainted.
    face.image.fill(Qt::transparent);

    // Drawn in units, scaled to the pixels by the painter's own transform:
    // a painter applies an image's pixel ratio only when it is above 1, and
    // a canvas smaller than the design (a small window) draws below 1.
    QPainter painter(&face.image);
    // Taken from the rounded pixel size, not the ratio itself: 181 units at 1.5 make 272 pixels,
    // and 272/181 carries the drawing right to the last one.
    painter.scale(qreal(pixels.width()) / size.width(), qreal(pixels.height()) / size.height());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF bounds(QPointF(0, 0), size);
    if (content.radius > 0) {
        QPainterPath corners;
        corners.addRoundedRect(bounds, content.radius, content.radius);
        // Clips what is drawn from here on, so it has to come before the poster and the shade.
        painter.setClipPath(corners);
    }

    if (poster.isNull()) {
        painter.fillRect(bounds, content.palette.placeholder);
    } else {
        painter.drawImage(bounds, poster);
    }
    if (content.tvIcon && !content.iconFamily.isEmpty()) {
        QFont icon(content.iconFamily);
        icon.setPixelSize(36);
        QColor colour = content.palette.textMuted;
        colour.setAlphaF(colour.alphaF() * 0.6f);
        painter.setFont(icon);
        painter.setPen(colour);
        painter.drawText(bounds, Qt::AlignCenter, Icons::tv());
    }

    drawBadges(painter, content, face.badges);

    QFont titleFont = content.font;
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    QFont metaFont = content.font;
    metaFont.setPixelSize(12);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF metaMetrics(metaFont);
    const qreal width = size.width() - 2 * inset;
    face.titleLines = titleLines(content.title, titleFont, width);
    if (!content.metaLine.isEmpty())
        face.metaLine = metaMetrics.elidedText(content.metaLine, Qt::ElideRight, width);
    // An empty title still takes the height of one line, which keeps the shade's minimum and the
    // caption's place the same as for a short title.
    const qreal titleHeight = std::ceil(titleMetrics.height()) * qreal(std::max<qsizetype>(1, face.titleLines.size()));
    const qreal metaHeight = std::ceil(metaMetrics.height());
    const qreal captionHeight = titleHeight + (face.metaLine.isEmpty() ? 0 : 4 + metaHeight);

    // The shade covers 45% of the card, or more where the caption needs it. With a caption 55
    // high, a card of 270 gets 121.5, while one of 150 gets 91 instead of 67.5.
    const qreal shadeHeight = std::max(size.height() * 0.45, captionHeight + 36);
    QLinearGradient gradient(0, size.height() - shadeHeight, 0, size.height());
    gradient.setColorAt(0, content.palette.shadeClear);
    gradient.setColorAt(1, content.palette.shade);
    painter.fillRect(QRectF(0, size.height() - shadeHeight, size.width(), shadeHeight), gradient);

    qreal y = size.height() - inset - captionHeight;
    painter.setFont(titleFont);
    painter.setPen(content.palette.text);
    for (const QString &line : std::as_const(face.titleLines)) {
        // drawText at a point places the baseline there, so the ascent is added to the top of the
        // line.
        painter.drawText(QPointF(inset, y + titleMetrics.ascent()), line);
        y += std::ceil(titleMetrics.height());
    }
    if (!face.metaLine.isEmpty()) {
        painter.setFont(metaFont);
        painter.setPen(content.palette.textMuted);
        // Placed from the bottom edge, which leaves the gap of 4 counted in captionHeight below
        // the last title line.
        painter.drawText(QPointF(inset, size.height() - inset - metaHeight + metaMetrics.ascent()), face.metaLine);
    }
    painter.end();
    // Set once painting is over: a ratio above 1 would be applied by the painter on top of the
    // scale set above.
    face.image.setDevicePixelRatio(content.pixelRatio);
    return face;
}

QFuture<CardFaceResult> composeCardFaceLater(const CardFaceContent &face, const QByteArray &poster) {
    const QSize pixels = (face.size * face.pixelRatio).toSize();
    const int priority = poster.isEmpty() ? 0 : 1;
    // The task holds copies of the content and the bytes, so the caller may change or go while it
    // waits in the pool.
    return QtConcurrent::task([face, poster, pixels] {
               CardFaceResult result;
               CardFaceContent content = face;
               QImage picture;
               if (!poster.isEmpty()) {
                   picture = decodePoster(poster, pixels);
                   result.failed = picture.isNull();
                   // Replaces the icon flag of the caller: after a successful retry the card's
                   // status is still Error while this composes, yet the picture must show without
                   // the icon.
                   content.tvIcon = result.failed;
               }
               result.face = composeCardFace(content, picture);
               return result;
           })
        .onThreadPool(composers())
        .withPriority(priority)
        .spawn();
}

} // namespace kivo::ui
