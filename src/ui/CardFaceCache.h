#pragma once

// The faces of poster cards composed lately, kept by what they show, so that
// a card built again (or reused by a view for a title it showed before)
// shows its face at once instead of composing it anew.

#include "catalog/state/ContentSummaryItem.h"
#include "ui/CardFaceComposer.h"

#include <QSize>
#include <QString>

namespace kivo::ui {

// What a face shows, as a key: its size in pixels, pixel ratio and corner
// radius, the poster, the texts and the badges.
QString cardFaceKey(const catalog::ContentSummaryItem &summary, QSize pixels, qreal pixelRatio, qreal radius);

// The face kept under `key`, or null. UI thread only.
const ComposedFace *keptCardFace(const QString &key);
// Keeps a copy of `face` under `key`, the least used faces giving way past
// the cache's size. UI thread only.
void keepCardFace(const QString &key, const ComposedFace &face);
// Drops every kept face (cards shown already keep theirs). UI thread only.
void forgetCardFaces();

} // namespace kivo::ui
