#pragma once

#include "core/Scope.h"
#include "ui/SnackBar.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;

namespace kivo::ui {

// The one app-wide snack bar of the root scope.
extern const core::Provider<std::shared_ptr<SnackBar>> snackBarProvider;

// QML's way to the app's snack bar from any page: `AppSnackBar.bar`, the
// snack bar of the scope set on the page's engine (core/EngineScope.h).
class AppSnackBar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(kivo::ui::SnackBar *bar READ bar CONSTANT)
public:
    explicit AppSnackBar(std::shared_ptr<SnackBar> bar, QObject *parent = nullptr);
    SnackBar *bar() const { return m_bar.get(); }

    static AppSnackBar *create(QQmlEngine *engine, QJSEngine *);

private:
    std::shared_ptr<SnackBar> m_bar;
};

} // namespace kivo::ui
