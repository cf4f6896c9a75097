#include "core/EngineScope.h"

#include "core/Scope.h"

#include <QObject>
#include <QPointer>

namespace kivo::core {
namespace {

// A child of the engine: goes with it, and forgets a scope that goes first.
class ScopeHolder : public QObject {
public:
    explicit ScopeHolder(QObject *engine) : QObject(engine) { setObjectName(QStringLiteral("kivoEngineScope")); }
    QPointer<Scope> scope;
};

ScopeHolder *holderOf(const QObject *engine) {
    // Only this file makes children of that name.
    return engine ? static_cast<ScopeHolder *>(
                        engine->findChild<QObject *>(QStringLiteral("kivoEngineScope"), Qt::FindDirectChildrenOnly))
                  : nullptr;
}

} // namespace

void setEngineScope(QObject *engine, Scope *scope) {
    if (!engine)
        return;
    ScopeHolder *holder = holderOf(engine);
    if (!holder)
        holder = new ScopeHolder(engine);
    holder->scope = scope;
}

Scope *engineScope(const QObject *engine) {
    const ScopeHolder *holder = holderOf(engine);
    return holder ? holder->scope.data() : nullptr;
}

} // namespace kivo::core
