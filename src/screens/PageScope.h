#pragma once

// The scope a page controller made in QML watches its providers in.

class QObject;

namespace kivo::core {
class Scope;
}

namespace kivo::screens {

// When `scope` is still unset (tests hand theirs to the constructor), takes
// the scope of the controller's QML engine. True when it took one; a
// warning naming the page when the engine has none.
bool adoptEngineScope(QObject *controller, core::Scope *&scope, const char *page);

} // namespace kivo::screens
