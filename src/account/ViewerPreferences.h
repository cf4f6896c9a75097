#pragma once

#include "account/PreferenceStore.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace kivo::account {

struct AdultModeState {
    bool enabled = false;
    bool isPremium = false;
    bool isLoading = true;
    std::optional<QString> errorMessage;
    bool operator==(const AdultModeState &) const = default;
};

// Adult content is shown only to a premium viewer who switched it on.
bool adultAllowed(const AdultModeState &state);

// Adult mode: premium plan and the adult PIN switch it on; stored in the
// preferences. One controller per session state (the plan is fixed at creation).
class AdultModeController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the app")
    Q_PROPERTY(bool enabled READ enabled NOTIFY stateChanged)
    Q_PROPERTY(bool isPremium READ isPremium NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(bool adultVisible READ adultVisible NOTIFY stateChanged)
public:
    AdultModeController(std::shared_ptr<PreferenceStore> prefs, bool isPremium, QString adultPin,
                        QObject *parent = nullptr);

    std::shared_ptr<const AdultModeState> state() const { return m_state; }
    bool enabled() const { return m_state->enabled; }
    bool isPremium() const { return m_state->isPremium; }
    bool isLoading() const { return m_state->isLoading; }
    QString errorMessage() const { return m_state->errorMessage.value_or(QString()); }
    bool adultVisible() const { return adultAllowed(*m_state); }

    // True when adult mode is now on. Storage failures are raised.
    QCoro::Task<bool> enable(QString pin);
    QCoro::Task<> disable();
    Q_INVOKABLE void clearError();

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<> load();
    void setState(AdultModeState state);

    std::shared_ptr<PreferenceStore> m_prefs;
    QString m_pin;
    bool m_premiumPlan;
    std::shared_ptr<const AdultModeState> m_state;
};

} // namespace kivo::account
