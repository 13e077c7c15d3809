#include "audio/sdl_library.h"

#include <dlfcn.h>

namespace rdl {
namespace {

// The run-time name of SDL 2 on every Linux distribution (its soname).
constexpr const char* kSdlSoname = "libSDL2-2.0.so.0";

struct Loaded {
    SdlLibrary library;
    bool ok = false;
    std::string error;
};

template <typename F>
bool Resolve(void* handle, const char* name, F& function, std::string& error) {
    function = reinterpret_cast<F>(dlsym(handle, name));
    if (function == nullptr) error = std::string(kSdlSoname) + " has no " + name;
    return function != nullptr;
}

Loaded Load() {
    Loaded loaded;
    void* handle = dlopen(kSdlSoname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        loaded.error = reason != nullptr ? reason : "cannot load SDL";
        return loaded;
    }
    SdlLibrary& l = loaded.library;
    std::string& e = loaded.error;
    loaded.ok =
        Resolve(handle, "SDL_SetHint", l.SetHint, e) && Resolve(handle, "SDL_InitSubSystem", l.InitSubSystem, e) &&
        Resolve(handle, "SDL_QuitSubSystem", l.QuitSubSystem, e) && Resolve(handle, "SDL_GetError", l.GetError, e) &&
        Resolve(handle, "SDL_GetCurrentAudioDriver", l.GetCurrentAudioDriver, e) &&
        Resolve(handle, "SDL_OpenAudioDevice", l.OpenAudioDevice, e) &&
        Resolve(handle, "SDL_CloseAudioDevice", l.CloseAudioDevice, e) &&
        Resolve(handle, "SDL_PauseAudioDevice", l.PauseAudioDevice, e) &&
        Resolve(handle, "SDL_LockAudioDevice", l.LockAudioDevice, e) &&
        Resolve(handle, "SDL_UnlockAudioDevice", l.UnlockAudioDevice, e);
    // The library stays loaded: its threads and atexit handlers may outlive any one device.
    return loaded;
}

}  // namespace

const SdlLibrary* LoadSdlLibrary(std::string& error) {
    static const Loaded loaded = Load();
    if (!loaded.ok) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.library;
}

}  // namespace rdl
