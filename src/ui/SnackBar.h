#pragma once

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace kivo::ui {

// The one app-wide snack bar: a floating message at the bottom of the
// window, shown for 2 seconds unless the caller says otherwise, with an
// optional action. A new message hides the current one first.
class SnackBar : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the app")
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)
public:
    static constexpr int defaultDurationMs = 2000;

    explicit SnackBar(QObject *parent = nullptr);

    bool visible() const { return m_visible; }
    QString text() const { return m_text; }
    QString actionLabel() const { return m_actionLabel; }

    void show(const QString &text, int durationMs = defaultDurationMs, const QString &actionLabel = {},
              std::function<void()> action = {});
    Q_INVOKABLE void showMessage(const QString &text, int durationMs = defaultDurationMs);
    Q_INVOKABLE void triggerAction();
    Q_INVOKABLE void hide();

Q_SIGNALS:
    void changed();

private:
    bool m_visible = false;
    QString m_text;
    QString m_actionLabel;
    std::function<void()> m_action;
    QTimer m_timer;
};

} // namespace kivo::ui
