/*
 * Serves preferences from a map in memory that is loaded from the backend on first use. Each read,
 * write and removal first awaits ensureOpen(), which lets one caller open the backend while the
 * others wait for its signal. Changes go to the backend first and reach the map only once that has
 * succeeded.
 */
#include "account/PreferenceStore.h"

#include "core/LiveGuard.h"

#include <QCoro/QCoroSignal>

namespace kivo::account {

PreferenceStore::PreferenceStore(std::shared_ptr<platform::PreferenceBackend> backend, QObject *parent)
    : QObject(parent), m_backend(std::move(backend)) {}

QCoro::Task<> PreferenceStore::ensureOpen() {
    if (m_entries)
        co_return;
    const core::LiveGuard alive(this);
    if (m_opening) {
        // Share the opening that is under way.
        co_await qCoro(this, &PreferenceStore::openingFinished);
        if (!alive)
            throw std::runtime_error(tr("Preference store closed").toStdString());
        if (m_entries)
            co_return;
        // The opener left its error here, so the waiting callers fail with the same exception as
        // the opener.
        std::rethrow_exception(m_openError);
    }
    m_opening = true;
    auto backend = m_backend;
    try {
        auto entries = co_await backend->open();
        if (!alive)
            throw std::runtime_error(tr("Preference store closed").toStdString());
        m_entries = std::move(entries);
        m_openError = nullptr;
    } catch (...) {
        if (!alive)
            throw;
        // m_entries stays empty after a failure, which is what makes the next call open the
        // backend again.
        m_openError = std::current_exception();
    }
    // Lowered before the signal: a caller resumed by it may call again, and would otherwise wait
    // for a signal that has already been sent.
    m_opening = false;
    Q_EMIT openingFinished();
    if (!m_entries)
        std::rethrow_exception(m_openError);
}

QCoro::Task<std::optional<QString>> PreferenceStore::getString(QString key) {
    co_await ensureOpen();
    const auto it = m_entries->constFind(key);
    // An entry holding an invalid QVariant counts as absent.
    if (it == m_entries->cend() || !it->isValid())
        co_return std::nullopt;
    co_return it->toString();
}

QCoro::Task<std::optional<bool>> PreferenceStore::getBool(QString key) {
    co_await ensureOpen();
    const auto it = m_entries->constFind(key);
    if (it == m_entries->cend() || !it->isValid())
        co_return std::nullopt;
    if (it->typeId() == QMetaType::Bool)
        co_return it->toBool();
    // Text files keep booleans as words.
    const QString text = it->toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        co_return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        co_return false;
    // Other text, such as "yes", reads as no value, which leaves the default to the caller.
    co_return std::nullopt;
}

QCoro::Task<> PreferenceStore::set(QString key, QVariant value) {
    co_await ensureOpen();
    const core::LiveGuard alive(this);
    auto backend = m_backend;
    // If the backend throws, the map below is not reached and keeps the old value.
    co_await backend->setValue(key, value);
    if (alive && m_entries)
        m_entries->insert(key, value);
}

QCoro::Task<> PreferenceStore::setString(QString key, QString value) { co_await set(std::move(key), QVariant(value)); }

QCoro::Task<> PreferenceStore::setBool(QString key, bool value) { co_await set(std::move(key), QVariant(value)); }

QCoro::Task<> PreferenceStore::remove(QString key) {
    co_await ensureOpen();
    const core::LiveGuard alive(this);
    auto backend = m_backend;
    co_await backend->remove(key);
    if (alive && m_entries)
        m_entries->remove(key);
}

} // namespace kivo::account
