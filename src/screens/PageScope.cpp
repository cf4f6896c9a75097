/*
 * Gives a QML-made controller the scope of its engine, written through the caller's reference. The
 * result tells the caller whether to start watching now.
 */
#include "screens/PageScope.h"

#include "core/EngineScope.h"
#include "screens/Log.h"

#include <QQmlEngine>

namespace kivo::screens {

bool adoptEngineScope(QObject *controller, core::Scope *&scope, const char *page) {
    if (scope)
        return false;
    // The engine is known once QML has set the object up, so this belongs in componentComplete(),
    // not in a constructor.
    scope = core::engineScope(qmlEngine(controller));
    if (!scope)
        qCWarning(lcScreens, "The %s was created without a scope on its QML engine", page);
    return scope != nullptr;
}

} // namespace kivo::screens
