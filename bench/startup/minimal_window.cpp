// A minimal Qt Quick window on OpenGL: one rectangle and one text. Prints the
// wall-clock time of its first frame (as kivo-tv does for its first usable
// screen under KIVO_BENCH_USABLE_FRAME) and quits.

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <chrono>
#include <cstdio>

int main(int argc, char *argv[]) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.setColor(QColor(0x04, 0x06, 0x0F));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("data:text/plain,")));
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nRectangle { color: '#04060F'; Text { anchors.centerIn: parent; color: 'white'; "
                      "text: 'Preparing...' } }",
                      QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    root->setParentItem(view.contentItem());
    root->setSize(QSizeF(1280, 720));
    view.resize(1280, 720);
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &app,
        [&] {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            std::printf("usable-frame %lld minimal\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            std::fflush(stdout);
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        },
        Qt::SingleShotConnection);
    view.show();
    return app.exec();
}
