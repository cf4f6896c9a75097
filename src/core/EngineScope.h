#pragma once

// The root scope that a QML engine's objects reach their providers through.
// The app (and every test host) sets it on its engine once; QML types that
// need providers (a player's controller, the app's snack bar) find it from
// their own engine, so pages pushed from anywhere need no one to hand them
// their services.

class QObject;

namespace kivo::core {

class Scope;

// Sets the scope of `engine` (a QQmlEngine). The scope must outlive the
// objects of the engine that read it, or be cleared first (nullptr).
void setEngineScope(QObject *engine, Scope *scope);
// The scope set on `engine`; null when none is set or engine is null.
Scope *engineScope(const QObject *engine);

} // namespace kivo::core
