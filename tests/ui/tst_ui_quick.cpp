// Qt Quick tests of the shared controls, in the toolkit set-up of the app.

#include "app/Application.h"

#include <QQmlEngine>
#include <QtQuickTest>

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable() { kivo::app::initializeToolkit(); }
    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/qt/qml")); }
};

QUICK_TEST_MAIN_WITH_SETUP(kivo_ui_quick, Setup)
#include "tst_ui_quick.moc"
