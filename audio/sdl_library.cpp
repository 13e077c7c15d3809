/*
 * Opens SDL's shared library at run time and fills a table of function pointers from it on the
 * first request. The outcome, good or bad, stays in one static object, so a later call gets the
 * same table or the same error text and a failed load is not tried again.
 */
#include "audio/sdl_library.h"

#include "engine/run_time_library.h"

namespace rdl {
namespace {

// The run-time name of SDL 2 on every Linux distribution (its soname).
constexpr const char* kSdlSoname = "libSDL2-2.0.so.0";

struct Loaded {
    SdlLibrary library;
    bool ok = false;
    std::string error;
};

Loaded Load() {
    Loaded loaded;
    void* handle = OpenRunTimeLibrary(kSdlSoname, loaded.error);
    if (handle == nullptr) return loaded;
    SdlLibrary& l = loaded.library;
    std::string& e = loaded.error;
    const auto r = [&](const char* name, auto& function) {
        return ResolveRunTimeCall(handle, kSdlSoname, name, function, e);
    };
    // The chain stops at the first name that does not resolve, so the pointers after it stay null;
    // ok needs the whole table.
    loaded.ok = r("SDL_SetHint", l.SetHint) && r("SDL_InitSubSystem", l.InitSubSystem) &&
                r("SDL_QuitSubSystem", l.QuitSubSystem) && r("SDL_GetError", l.GetError) &&
                r("SDL_GetCurrentAudioDriver", l.GetCurrentAudioDriver) &&
                r("SDL_OpenAudioDevice", l.OpenAudioDevice) && r("SDL_CloseAudioDevice", l.CloseAudioDevice) &&
                r("SDL_PauseAudioDevice", l.PauseAudioDevice) && r("SDL_LockAudioDevice", l.LockAudioDevice) &&
                r("SDL_UnlockAudioDevice", l.UnlockAudioDevice);
    return loaded;
}

}  // namespace

const SdlLibrary* LoadSdlLibrary(std::string& error) {
    // The language runs this initialiser once even when several threads arrive together; the
    // others wait for it.
    static const Loaded loaded = Load();
    if (!loaded.ok) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.library;
}

}  // namespace rdl
