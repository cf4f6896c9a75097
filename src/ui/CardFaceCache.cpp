/*
 * Keeps composed faces in one process-wide cache, limited to 24 MiB with costs counted in KiB.
 */
#include "ui/CardFaceCache.h"

#include <QCache>

#include <algorithm>

namespace kivo::ui {
namespace {

QCache<QString, ComposedFace> &keptFaces() {
    static QCache<QString, ComposedFace> faces(24 * 1024);
    return faces;
}

} // namespace

QString cardFaceKey(const catalog::ContentSummaryItem &summary, QSize pixels, qreal pixelRatio, qreal radius) {
    QString badges;
    for (const catalog::CardBadge &badge : catalog::posterBadges(summary.summary()))
        badges += QString::number(int(badge.tone)) + badge.text + QLatin1Char('\n');
    return QStringLiteral("%1x%2@%3 r%4\n%5\n%6\n%7\n")
               .arg(pixels.width())
               .arg(pixels.height())
               .arg(pixelRatio)
               .arg(radius)
               .arg(summary.posterUrl(), summary.title(), summary.metaLine()) +
           badges;
}

// The pointer holds only until the cache next changes, so a caller copies the face before keeping
// or forgetting any.
const ComposedFace *keptCardFace(const QString &key) { return keptFaces().object(key); }

void keepCardFace(const QString &key, const ComposedFace &face) {
    // A face of 200 by 300 pixels at 4 bytes each costs 234, so 105 of them fit; an image under 1
    // KiB still counts as 1.
    keptFaces().insert(key, new ComposedFace(face), std::max<int>(1, int(face.image.sizeInBytes() / 1024)));
}

void forgetCardFaces() { keptFaces().clear(); }

} // namespace kivo::ui
