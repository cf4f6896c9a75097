/*
 * The adapters answer from plain public fields that a test sets beforehand and reads afterwards.
 * Their asynchronous methods are coroutines, so a failure asked for is thrown inside the task and
 * reaches whoever awaits it, not the plain call. Where a hold flag is set, the coroutine waits on
 * an OpeningGate signal and looks at its failure settings only once resumed. FakePlatform keeps
 * one adapter of each kind and bundles those same instances into a platform::Platform, which
 * TestScope provides to a scope.
 */
#pragma once

// In-memory platform adapters for tests. Each can be told to fail, and the
// preference backend can hold its opening until released, so tests can look
// at the moments in between.

#include "core/Scope.h"
#include "platform/Platform.h"
#include "platform/PlatformError.h"
#include "platform/PlatformProvider.h"

#include <QCoro/QCoroSignal>
#include <QMap>
#include <QObject>
#include <QStringList>

namespace kivo::test {

// qCoro() awaits a signal of a QObject; this small object supplies one, so the adapters need not
// declare signals themselves.
class OpeningGate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void released();
};

class FakeSecureStorage : public platform::SecureStorage {
public:
    QMap<QString, QString> entries;
    bool failReads = false;
    bool failWrites = false;
    QStringList failWritesOf; // keys whose writes fail
    bool holdWrites = false;  // writes wait for releaseWrites(); removes do not
    OpeningGate writeGate;

    void releaseWrites() {
        // The flag falls before the signal, so a write started in response to the release does not
        // wait for a signal already past. Every write waiting at that moment is woken.
        holdWrites = false;
        Q_EMIT writeGate.released();
    }

    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (failReads)
            throw platform::PlatformError(QStringLiteral("keychain locked"));
        // A missing key gives nullopt, which callers can tell from a stored empty string.
        if (!entries.contains(key))
            co_return std::nullopt;
        co_return entries.value(key);
    }
    QCoro::Task<> write(QString key, QString value) override {
        if (holdWrites)
            co_await qCoro(&writeGate, &OpeningGate::released);
        // Checked after the wait, so a test can still decide while the write is held whether it
        // fails.
        if (failWrites || failWritesOf.contains(key))
            throw platform::PlatformError(QStringLiteral("keychain locked"));
        entries.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        // failWrites stops removes too; failWritesOf does not.
        if (failWrites)
            throw platform::PlatformError(QStringLiteral("keychain locked"));
        entries.remove(key);
        co_return;
    }
};

class FakePreferences : public platform::PreferenceBackend {
public:
    QVariantMap entries;
    int opens = 0;
    int failOpens = 0;        // how many openings still fail
    QStringList failWritesOf; // keys whose writes fail
    bool holdOpening = false;
    OpeningGate gate;

    void release() {
        holdOpening = false;
        Q_EMIT gate.released();
    }

    QCoro::Task<QVariantMap> open() override {
        // Counted before the wait and the failure, so a held or failed opening shows too. With
        // failOpens at 2, the first two openings throw, the third succeeds and opens is 3.
        ++opens;
        if (holdOpening)
            co_await qCoro(&gate, &OpeningGate::released);
        if (failOpens > 0) {
            --failOpens;
            throw platform::PlatformError(QStringLiteral("preference file unreadable"));
        }
        // Taken after the wait, so entries changed while the opening is held are included; being a
        // copy, it does not follow later setValue() calls.
        co_return QVariantMap(entries);
    }
    QCoro::Task<> setValue(QString key, QVariant value) override {
        if (failWritesOf.contains(key))
            throw platform::PlatformError(QStringLiteral("preference file read-only"));
        entries.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        entries.remove(key);
        co_return;
    }
};

// Records the window steps in order; the window starts in the given states.
class FakeWindowManager : public platform::WindowManager {
public:
    // The isFullScreen(), isMaximized() and isMinimized() queries leave no entry here.
    QStringList calls;
    bool fullScreen = false;
    bool maximized = false;
    bool minimized = false;
    bool visible = false;
    QSize minimumSize;

    QCoro::Task<> ensureInitialized() override {
        calls << "ensureInitialized";
        co_return;
    }
    QCoro::Task<> holdUntilReady() override {
        calls << "holdUntilReady";
        visible = false;
        co_return;
    }
    QCoro::Task<> setTitleBarNormal() override {
        calls << "setTitleBarNormal";
        co_return;
    }
    QCoro::Task<bool> isFullScreen() override { co_return fullScreen; }
    QCoro::Task<> setFullScreen(bool on) override {
        // arg() formats the bool as a number: true logs setFullScreen(1), false logs
        // setFullScreen(0).
        calls << QStringLiteral("setFullScreen(%1)").arg(on);
        fullScreen = on;
        co_return;
    }
    QCoro::Task<bool> isMaximized() override { co_return maximized; }
    QCoro::Task<> unmaximize() override {
        calls << "unmaximize";
        maximized = false;
        co_return;
    }
    QCoro::Task<bool> isMinimized() override { co_return minimized; }
    QCoro::Task<> restore() override {
        calls << "restore";
        minimized = false;
        co_return;
    }
    QCoro::Task<> centerOnPointerDisplay() override {
        calls << "center";
        co_return;
    }
    QCoro::Task<> setMinimumSize(QSize size) override {
        calls << QStringLiteral("setMinimumSize(%1x%2)").arg(size.width()).arg(size.height());
        minimumSize = size;
        co_return;
    }
    QCoro::Task<> show() override {
        calls << "show";
        visible = true;
        co_return;
    }
    QCoro::Task<> focus() override {
        calls << "focus";
        co_return;
    }
    QCoro::Task<> raise() override {
        calls << "raise";
        co_return;
    }
};

class FakeDeviceInfo : public platform::DeviceInfo {
public:
    platform::DeviceDetails value{QStringLiteral("Living Room"), QStringLiteral("livingroom"),
                                  QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0")};
    bool fail = false;
    QCoro::Task<platform::DeviceDetails> details() override {
        if (fail)
            throw platform::PlatformError(QStringLiteral("no device information"));
        co_return platform::DeviceDetails(value);
    }
};

class FakeBrowser : public platform::BrowserLauncher {
public:
    QList<QUrl> opened;
    bool succeed = true;
    QCoro::Task<bool> openUrl(QUrl url) override {
        // Logged whatever succeed says, so a launch that reports failure shows its URL too.
        opened << url;
        co_return succeed;
    }
};

class FakeWakeLock : public platform::WakeLock {
public:
    // A flag, not a count: after two acquire() calls a single release() leaves it false.
    bool held = false;
    QCoro::Task<> acquire() override {
        held = true;
        co_return;
    }
    QCoro::Task<> release() override {
        held = false;
        co_return;
    }
    bool isHeld() const override { return held; }
};

struct FakePlatform {
    // Shared with the Platform made from them, so a test can change flags or read logs after the
    // code under test got its adapters.
    std::shared_ptr<FakeSecureStorage> secure = std::make_shared<FakeSecureStorage>();
    std::shared_ptr<FakePreferences> prefs = std::make_shared<FakePreferences>();
    std::shared_ptr<FakeWindowManager> window = std::make_shared<FakeWindowManager>();
    std::shared_ptr<FakeDeviceInfo> device = std::make_shared<FakeDeviceInfo>();
    std::shared_ptr<FakeBrowser> browser = std::make_shared<FakeBrowser>();
    std::shared_ptr<FakeWakeLock> wakeLock = std::make_shared<FakeWakeLock>();

    // The initializers are positional, so their order must stay the one platform::Platform
    // expects.
    platform::Platform platform() const { return platform::Platform{secure, prefs, window, device, browser, wakeLock}; }
};

// A root scope given these (or any) platform adapters, as the app's root is.
class TestScope : public core::Scope {
public:
    // The adapters are provided during construction, so they are in place before a test can use
    // the scope.
    explicit TestScope(platform::Platform adapters = {}) { platform::provide(*this, std::move(adapters)); }
};

} // namespace kivo::test
