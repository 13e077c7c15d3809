// Whether the program can have windows at all, decided before the QApplication is made: without a
// display Qt would end the process with its own message and an abort.
#pragma once

#include <string>
#include <vector>

namespace rdl {

// The line shown when there is no display.
constexpr const char* kNoDisplayText =
    "rondelay: no display to open a window on (DISPLAY and WAYLAND_DISPLAY unset or unreachable); "
    "rondelay-render --play FILE plays a module in a terminal";

// Whether a display can be expected: a platform named by "-platform NAME" among the arguments
// (program name excluded) or by QT_QPA_PLATFORM that needs no display server (offscreen,
// minimal, ...), an X11 one with DISPLAY set, a Wayland one with WAYLAND_DISPLAY set; with no
// platform named, either variable.
bool DisplayExpected(const std::vector<std::string>& arguments);

// Held while the QApplication is made. A display that is named but cannot be reached still makes
// Qt's platform start fail: then the guard prints kNoDisplayText to standard error and ends the
// process with exit code 1. Qt's other messages meanwhile are passed on when the guard goes.
class PlatformStartGuard {
public:
    PlatformStartGuard();
    ~PlatformStartGuard();
    PlatformStartGuard(const PlatformStartGuard&) = delete;
    PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;
};

}  // namespace rdl
