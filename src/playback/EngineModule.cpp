/*
 * Loads an engine kind's shared library on first demand and hands out the table through which it
 * makes engines. engineModule() keeps one Slot per kind, which load() fills with either the module
 * or the reason it could not be had. Both outcomes last as long as the process, so a failed load
 * is not tried again. The slots have no lock, so calls must stay on one thread.
 */
#include "playback/EngineModule.h"

#include "core/Log.h"
#include "playback/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QTextStream>

#include <dlfcn.h>
#include <optional>

namespace kivo::playback {
namespace {

struct Slot {
    const EngineModule *module = nullptr;
    std::optional<QString> failure;
};

Slot &slotOf(PlayerPreference kind) {
    static Slot mpv;
    static Slot gst;
    return kind == PlayerPreference::MpvEngine ? mpv : gst;
}

// The folder of the app library: the modules sit beside it.
QString appLibraryFolder() {
    Dl_info info{};
    // The address of a function compiled into this library tells the dynamic loader which file to
    // name. When that fails, the empty result makes load() pass the bare module name and leave the
    // folder to the loader's search.
    if (dladdr(reinterpret_cast<const void *>(&engineModuleName), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

void printDiagnostic(PlayerPreference kind, const QString &reason) {
    QTextStream err(stderr);
    const QString rule(72, u'-');
    err << rule << '\n'
        << (kind == PlayerPreference::MpvEngine ? "The mpv playback engine could not be initialised:\n"
                                                : "The built-in playback engine could not be initialised:\n")
        << reason << '\n'
        << rule << '\n';
    err.flush();
}

// Loads the module, or says why not.
Slot load(PlayerPreference kind) {
    const QString folder = appLibraryFolder();
    const QString name = engineModuleName(kind);
    // QLibrary adds the platform's prefix and suffix: "kivoengine-mpv" is found as
    // "libkivoengine-mpv.so" on Linux. Destroying this local object does not unload the library.
    QLibrary library(folder.isEmpty() ? name : QDir(folder).filePath(name));
    if (!library.load())
        return {nullptr, library.errorString()};
    // Modules stay for the process's life: the engines' threads and the
    // libraries' own globals outlive any one player.
    const auto entry = reinterpret_cast<EngineModuleEntry>(library.resolve(kEngineModuleEntry));
    const EngineModule *module = entry ? entry() : nullptr;
    // Checking `create` here lets callers use a returned module's function without a test of their
    // own.
    if (!module || !module->create)
        return {nullptr, QStringLiteral("%1 has no engine entry point").arg(library.fileName())};
    qCInfo(lcPlayback).noquote() << "engine module loaded:" << core::loggable(library.fileName());
    return {module, std::nullopt};
}

} // namespace

QString engineModuleName(PlayerPreference kind) {
    return kind == PlayerPreference::MpvEngine ? QStringLiteral("kivoengine-mpv") : QStringLiteral("kivoengine-gst");
}

const EngineModule &engineModule(PlayerPreference kind) {
    Slot &slot = slotOf(kind);
    if (!slot.module && !slot.failure) {
        slot = load(kind);
        if (slot.failure) {
            qCWarning(lcPlayback).noquote()
                << "engine module" << engineModuleName(kind) << "could not be loaded:" << *slot.failure;
            printDiagnostic(kind, *slot.failure);
        }
    }
    // load() sets exactly one of the two fields, so a slot without a module has a failure to
    // dereference here.
    if (!slot.module)
        throw EngineStartError(slot.failure->toStdString());
    return *slot.module;
}

bool engineModuleLoaded(PlayerPreference kind) {
    if (slotOf(kind).module)
        return true;
    const QString folder = appLibraryFolder();
    const QByteArray path = QDir(folder).filePath(QStringLiteral("lib%1.so").arg(engineModuleName(kind))).toLocal8Bit();
    // RTLD_NOLOAD yields a handle only for a library already in the process. That handle counts as
    // a reference, which dlclose() gives back.
    void *handle = dlopen(path.constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace kivo::playback
