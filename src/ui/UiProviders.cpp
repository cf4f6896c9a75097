#include "ui/UiProviders.h"

#include "core/EngineScope.h"
#include "ui/Log.h"

#include <QQmlEngine>

namespace kivo::ui {

const core::Provider<std::shared_ptr<SnackBar>> snackBarProvider(QStringLiteral("snackBarProvider"), [](core::Ref &) {
    return std::make_shared<SnackBar>();
});

AppSnackBar::AppSnackBar(std::shared_ptr<SnackBar> bar, QObject *parent) : QObject(parent), m_bar(std::move(bar)) {}

AppSnackBar *AppSnackBar::create(QQmlEngine *engine, QJSEngine *) {
    std::shared_ptr<SnackBar> bar;
    if (core::Scope *scope = core::engineScope(engine))
        bar = scope->read(snackBarProvider);
    else
        qCWarning(lcUi) << "No scope on this QML engine: its pages get a snack bar nobody shows";
    // Without a scope (a bare preview) messages go to a bar of their own.
    return new AppSnackBar(bar ? std::move(bar) : std::make_shared<SnackBar>());
}

} // namespace kivo::ui
