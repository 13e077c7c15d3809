#include "shell/display_check.h"

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace rdl {

namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// One platform name, its options (after ':') left out.
bool PlatformReachable(std::string name) {
    name = name.substr(0, name.find(':'));
    if (name.rfind("xcb", 0) == 0) return Set("DISPLAY");
    if (name.rfind("wayland", 0) == 0) return Set("WAYLAND_DISPLAY") || Set("WAYLAND_SOCKET");
    return !name.empty();  // offscreen, minimal, vnc, eglfs, linuxfb: no display server asked
}

// The messages held back while the guard is in place.
struct HeldMessage {
    QtMsgType type;
    std::string file, function, category;
    int line;
    QString text;
};

std::mutex g_heldLock;
std::vector<HeldMessage> g_held;
QtMessageHandler g_previous = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // The only fatal end while the application is made: no platform could start.
        std::fprintf(stderr, "%s\n", kNoDisplayText);
        std::fflush(stderr);
        std::_Exit(1);
    }
    const std::lock_guard lock(g_heldLock);
    g_held.push_back(HeldMessage{type, context.file != nullptr ? context.file : "",
                                 context.function != nullptr ? context.function : "",
                                 context.category != nullptr ? context.category : "", context.line, text});
}

}  // namespace

bool DisplayExpected(const std::vector<std::string>& arguments) {
    std::string platforms;
    for (size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "-platform" || arguments[i] == "--platform") platforms = arguments[i + 1];
    }
    if (platforms.empty() && Set("QT_QPA_PLATFORM")) platforms = std::getenv("QT_QPA_PLATFORM");
    if (platforms.empty()) return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("WAYLAND_SOCKET");
    // Qt tries a list separated by ';' in order: one reachable entry is enough.
    size_t start = 0;
    while (start <= platforms.size()) {
        const size_t end = std::min(platforms.find(';', start), platforms.size());
        if (PlatformReachable(platforms.substr(start, end - start))) return true;
        start = end + 1;
    }
    return false;
}

PlatformStartGuard::PlatformStartGuard() {
    g_previous = qInstallMessageHandler(HoldMessage);
}

PlatformStartGuard::~PlatformStartGuard() {
    qInstallMessageHandler(g_previous);
    std::vector<HeldMessage> held;
    {
        const std::lock_guard lock(g_heldLock);
        held.swap(g_held);
    }
    for (const HeldMessage& m : held) {
        const QMessageLogContext context(m.file.c_str(), m.line, m.function.c_str(), m.category.c_str());
        if (g_previous != nullptr) {
            g_previous(m.type, context, m.text);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(m.type, context, m.text)));
        }
    }
}

}  // namespace rdl
