#pragma once

#include "account/PinLockout.h"
#include "account/PreferenceStore.h"
#include "net/Clock.h"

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

// How an attempt to switch adult mode on ended.
enum class AdultPinOutcome { Enabled, NotPremium, Locked, NotDigits, WrongPin };

// Adult mode: premium plan and the adult PIN switch it on; stored in the
// preferences. One controller per session state (the plan is fixed at creation).
// Wrong PINs in a row are counted in the preferences too: from the third on,
// attempts are refused for a while (PinLockout.h), also across restarts.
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
    AdultModeController(std::shared_ptr<PreferenceStore> prefs, bool isPremium, QString adultPin, net::Clock clock,
                        QObject *parent = nullptr);

    std::shared_ptr<const AdultModeState> state() const { return m_state; }
    bool enabled() const { return m_state->enabled; }
    bool isPremium() const { return m_state->isPremium; }
    bool isLoading() const { return m_state->isLoading; }
    QString errorMessage() const { return m_state->errorMessage.value_or(QString()); }
    bool adultVisible() const { return adultAllowed(*m_state); }

    // True when adult mode is now on. Storage failures are raised.
    QCoro::Task<bool> enable(QString pin);
    // The same, telling why a PIN was refused. A refusal for the plan, a
    // pause or a character other than a digit stores nothing; a wrong PIN
    // adds to the count; the right one clears it.
    QCoro::Task<AdultPinOutcome> tryEnable(QString pin);
    // Whole seconds before a PIN may be tried again (0: now).
    qint64 pinLockWait() const;
    // When PINs are refused for now: puts the wait into the error and returns true.
    bool refuseWhileLocked();
    PinLockout pinLockout() const { return m_lockout; }
    QCoro::Task<> disable();
    Q_INVOKABLE void clearError();

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<> load();
    void setState(AdultModeState state);

    qint64 nowMs() const;
    void setError(const QString &message);

    std::shared_ptr<PreferenceStore> m_prefs;
    QString m_pin;
    bool m_premiumPlan;
    net::Clock m_clock;
    PinLockout m_lockout;
    std::shared_ptr<const AdultModeState> m_state;
};

} // namespace kivo::account
