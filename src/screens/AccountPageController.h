#pragma once

// The account page: who is signed in and on which plan, the adult-mode tile
// and its PIN, the default-player tile and its choice, the error text under
// the tiles, sign-out and the version line. The page is created from QML
// and watches the session, adult mode and the engine preference in its
// engine's scope; the dialogs only collect a PIN or an engine and hand it
// here.

#include "account/SessionState.h"
#include "account/ViewerPreferences.h"
#include "core/Scope.h"
#include "playback/EnginePreference.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace kivo::screens {

struct AccountProfileView {
    QString displayName; // "Kivo Member" when there is no user or no name
    QString email;
    QString avatar; // empty: the person icon
    QString plan;   // "Premium Plan" or "Free Plan"
    bool premium = false;
    bool operator==(const AccountProfileView &) const = default;
};
AccountProfileView accountProfileView(const account::SessionState &session);

struct AdultTileView {
    QString subtitle;
    QString pill; // "Enabled", "Disabled" or "Locked"
    bool pillAccent = false;
    bool loading = false;
    bool selectable = false;
    bool operator==(const AdultTileView &) const = default;
};
AdultTileView adultTileView(const account::AdultModeState &state);

// Each engine's name as the viewer reads it, and its one-line description.
QString engineLabel(playback::PlayerPreference engine);
QString engineDescription(playback::PlayerPreference engine);

// The snack bar after a PIN: enabled; the wait, when PINs are now paused;
// else the refusal.
QString adultPinSnack(account::AdultPinOutcome outcome, qint64 lockWaitSeconds);
// The snack bar after choosing an engine: set, or not saved and the previous
// one still in use.
QString engineChoiceSnack(bool saved, playback::PlayerPreference chosen, playback::PlayerPreference previous);
// "Version 6.0.5 (Build 7)".
QString versionLine(const QString &version, const QString &build);

class AccountPageController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString displayName READ displayName NOTIFY viewChanged)
    Q_PROPERTY(QString email READ email NOTIFY viewChanged)
    Q_PROPERTY(QString avatar READ avatar NOTIFY viewChanged)
    Q_PROPERTY(QString plan READ plan NOTIFY viewChanged)
    Q_PROPERTY(bool premium READ premium NOTIFY viewChanged)
    Q_PROPERTY(QString adultSubtitle READ adultSubtitle NOTIFY viewChanged)
    Q_PROPERTY(QString adultPill READ adultPill NOTIFY viewChanged)
    Q_PROPERTY(bool adultPillAccent READ adultPillAccent NOTIFY viewChanged)
    Q_PROPERTY(bool adultLoading READ adultLoading NOTIFY viewChanged)
    Q_PROPERTY(bool adultSelectable READ adultSelectable NOTIFY viewChanged)
    // The current engine: 0 built-in, 1 mpv-based.
    Q_PROPERTY(int engine READ engine NOTIFY viewChanged)
    Q_PROPERTY(QString engineLabel READ currentEngineLabel NOTIFY viewChanged)
    Q_PROPERTY(QString engineDescription READ currentEngineDescription NOTIFY viewChanged)
    Q_PROPERTY(bool engineBusy READ engineBusy NOTIFY viewChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY viewChanged)
    Q_PROPERTY(QString versionLine READ version CONSTANT)

public:
    explicit AccountPageController(QObject *parent = nullptr);
    // For tests: the scope to watch in.
    explicit AccountPageController(core::Scope *scope, QObject *parent = nullptr);
    ~AccountPageController() override;

    void classBegin() override {}
    void componentComplete() override;

    QString displayName() const { return m_profile.displayName; }
    QString email() const { return m_profile.email; }
    QString avatar() const { return m_profile.avatar; }
    QString plan() const { return m_profile.plan; }
    bool premium() const { return m_profile.premium; }
    QString adultSubtitle() const { return m_adult.subtitle; }
    QString adultPill() const { return m_adult.pill; }
    bool adultPillAccent() const { return m_adult.pillAccent; }
    bool adultLoading() const { return m_adult.loading; }
    bool adultSelectable() const { return m_adult.selectable; }
    int engine() const { return int(m_engine.preference); }
    QString currentEngineLabel() const { return engineLabel(m_engine.preference); }
    QString currentEngineDescription() const { return engineDescription(m_engine.preference); }
    bool engineBusy() const { return m_engine.isLoading || m_engine.isSaving; }
    QString errorMessage() const { return m_errorMessage; }
    QString version() const;

    Q_INVOKABLE int engineCount() const { return 2; }
    Q_INVOKABLE QString engineLabelAt(int engine) const;
    Q_INVOKABLE QString engineDescriptionAt(int engine) const;

    // Selecting the adult-mode tile. True when the PIN dialog is to open
    // (adult mode is off, and PINs are not refused for now); otherwise adult
    // mode is switched off, or the pause is told, here.
    Q_INVOKABLE bool toggleAdult();
    // The PIN dialog's answer (nothing when it was cancelled).
    Q_INVOKABLE void submitPin(const QString &pin);
    QCoro::Task<> submitPinAsync(QString pin);
    QCoro::Task<> disableAdultAsync();
    // The engine sheet's answer.
    Q_INVOKABLE void chooseEngine(int engine);
    QCoro::Task<> chooseEngineAsync(playback::PlayerPreference engine);
    Q_INVOKABLE void signOut();

Q_SIGNALS:
    void viewChanged();

private:
    void watch();
    void rebuild();
    void showSnack(const QString &text);

    core::Scope *m_scope = nullptr;
    AccountProfileView m_profile;
    AdultTileView m_adult;
    playback::PlayerPreferenceState m_engine;
    QString m_errorMessage;
    core::Subscription m_sessionWatch;
    core::Subscription m_adultWatch;
    core::Subscription m_engineWatch;
};

} // namespace kivo::screens
