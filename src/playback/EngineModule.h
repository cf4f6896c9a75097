#pragma once

// The engines' modules. Each engine lives in a shared library of its own,
// loaded the first time a player asks for that engine: libkivoengine-mpv
// (the mpv-based engine, which brings libmpv and FFmpeg's codecs) and
// libkivoengine-gst (the built-in engine over GStreamer, its header policy
// and the ClearKey decryptor). Until then the process holds neither, so the
// screens before the first playback start without them (about 250 shared
// libraries and their relocations).
//
// A module sits beside the app library (the same folder in the build tree
// and when installed) and exports one C function, `kivo_engine_module`, that
// returns its `EngineModule`. A program that links a module (tests,
// benchmarks) gets the same one: loading a library already in the process
// only hands back its handle.

#include "playback/EnginePreference.h"
#include "playback/PlaybackEngine.h"

#include <QString>
#include <memory>

namespace kivo::playback {

struct EngineModule {
    // Makes one engine of the module's kind (without a wake lock of its own:
    // the engine host keeps the display awake).
    std::unique_ptr<PlaybackEngine> (*create)();
};

// The exported entry point's name and type.
inline constexpr const char *kEngineModuleEntry = "kivo_engine_module";
using EngineModuleEntry = const EngineModule *(*)();

// The file name of a kind's module without prefix and suffix
// ("kivoengine-mpv", "kivoengine-gst").
QString engineModuleName(PlayerPreference kind);

// The module of a kind, loaded on the first call; later calls return it at
// once. A module that cannot be loaded (it or a library it needs is missing)
// throws EngineStartError with the loader's reason, every time; the first
// failure also prints that diagnostic on the console between two rules of
// dashes. UI thread.
const EngineModule &engineModule(PlayerPreference kind);

// Whether a kind's module is in the process (loaded here, or linked).
bool engineModuleLoaded(PlayerPreference kind);

} // namespace kivo::playback
