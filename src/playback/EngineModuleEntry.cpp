// The entry point of one engine's module (playback/EngineModule.h): built
// twice, into libkivoengine-mpv with KIVO_ENGINE_MPV and into
// libkivoengine-gst without it.

#include "playback/EngineModule.h"

#ifdef KIVO_ENGINE_MPV
#include "playback/MpvEngine.h"
#else
#include "playback/GstEngine.h"
#endif

namespace {

std::unique_ptr<kivo::playback::PlaybackEngine> create() {
#ifdef KIVO_ENGINE_MPV
    return std::make_unique<kivo::playback::MpvEngine>(nullptr);
#else
    return std::make_unique<kivo::playback::GstEngine>();
#endif
}

const kivo::playback::EngineModule g_module{&create};

} // namespace

extern "C" __attribute__((visibility("default"))) const kivo::playback::EngineModule *kivo_engine_module() {
    return &g_module;
}
