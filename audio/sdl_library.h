// SDL2, loaded when a device is first opened rather than when the program starts: SDL and the
// libraries it pulls in (sound servers, X11, Wayland) cost several milliseconds to map and
// relocate, which every run of the renderer and every start of the player would pay even when
// nothing plays through SDL.
#pragma once

#include <SDL.h>

#include <string>

namespace rdl {

// The SDL calls the device uses.
struct SdlLibrary {
    decltype(&SDL_SetHint) SetHint = nullptr;
    decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&SDL_GetError) GetError = nullptr;
    decltype(&SDL_GetCurrentAudioDriver) GetCurrentAudioDriver = nullptr;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
    decltype(&SDL_LockAudioDevice) LockAudioDevice = nullptr;
    decltype(&SDL_UnlockAudioDevice) UnlockAudioDevice = nullptr;
};

// Loads SDL on the first call (from any thread) and keeps it for the program's life. nullptr
// when it cannot be loaded, with the reason in error.
const SdlLibrary* LoadSdlLibrary(std::string& error);

}  // namespace rdl
