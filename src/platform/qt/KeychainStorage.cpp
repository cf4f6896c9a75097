/*
 * Reads, writes and deletes keychain entries, each through a qtkeychain job of its own. makeJob
 * prepares the job, run starts it and suspends until it has finished, and the calling method then
 * judges its error code. Errors other than a missing entry leave through fail as a PlatformError.
 */
#include "platform/qt/KeychainStorage.h"

#include <QCoreApplication>

#include "platform/PlatformError.h"

#include <QCoro/QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>

namespace kivo::platform {
namespace {

struct JobDeleter {
    // The coroutine may resume inside the job's finished signal, so deleting the job at once would
    // destroy the sender during its own emission.
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};

template<typename JobT>
std::unique_ptr<JobT, JobDeleter> makeJob(const QString &service, const QString &key) {
    std::unique_ptr<JobT, JobDeleter> job(new JobT(service));
    // The unique_ptr owns the job; with auto-delete left on, qtkeychain would delete it too.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

QCoro::Task<> run(QKeychain::Job *job) {
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

[[noreturn]] void fail(const QKeychain::Job &job, const char *what) {
    throw PlatformError(
        QCoreApplication::translate("Keychain", "Keychain %1 failed: %2").arg(QLatin1String(what), job.errorString()));
}

} // namespace

KeychainStorage::KeychainStorage(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainStorage::read(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        fail(*job, "read");
    co_return job->textData();
}

QCoro::Task<> KeychainStorage::write(QString key, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        fail(*job, "write");
}

QCoro::Task<> KeychainStorage::remove(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await run(job.get());
    // A missing entry counts as removed, so a repeated remove succeeds.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail(*job, "delete");
}

} // namespace kivo::platform
