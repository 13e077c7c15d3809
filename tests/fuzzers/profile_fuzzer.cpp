// libFuzzer entry point: profile (INI) bytes read through the profile operations the player's
// settings load uses, window positions included.
#include <unistd.h>

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/profile.h"

namespace {

void Require(bool promise, const char* what) {
    if (!promise) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

// The integer keys with the bounds the settings load reads them with (the widest in use).
struct IntKey {
    const char* key;
    int32_t minimum, fallback, maximum;
};
constexpr IntKey kIntKeys[] = {
    {"Bits", 8, 16, 16},  {"Chan", 1, 2, 2},   {"DftMode", 0, 0, 3}, {"Effect", 0, 0, 4}, {"Freq", 8000, 44100, 96000},
    {"MiniWin", 0, 0, 1}, {"Qual", 0, 0, 95},  {"Spd", 0, 50, 100},  {"Tem", 0, 50, 100}, {"Vol", 0, 50, 100},
    {"eDly", 0, 0, 100},  {"eVol", 0, 0, 100}, {"ratefix", 0, 0, 1},
};
constexpr const char* kTextKeys[] = {"Channels", "Options", "Windows", "defDIR", "lstDIR", "wStyle"};
constexpr const char* kPositionKeys[] = {"SamPos1", "ScrPos1", "WavPos1", "LstPos", "DftPos1"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A new name for every input: the settings cache knows a file by its name and time stamp,
    // and two inputs within one time stamp must not read as one.
    static unsigned counter = 0;
    const char* dir = std::getenv("TMPDIR");
    const std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/rondelay-fuzz-" +
                             std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".ini";
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    rdl::SetProfilePath(path);
    for (const IntKey& k : kIntKeys) {
        const int32_t value = rdl::ReadProfileInt(k.key, k.minimum, k.fallback, k.maximum);
        Require(value >= k.minimum && value <= k.maximum, "an integer is clamped to its range");
    }
    for (const char* key : kTextKeys) rdl::ReadProfileString(key, "default");
    QWidget frame;
    for (const char* key : kPositionKeys) rdl::RestoreWindowPos(key, &frame);
    std::remove(path.c_str());
    return 0;
}
