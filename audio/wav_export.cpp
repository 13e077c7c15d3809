#include "audio/wav_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/offline_render.h"
#include "audio/wav_header.h"

namespace rdl {
namespace {

// As rondelay-render: the data chunk's 32-bit size, whole frames, room for the pad byte.
constexpr int64_t kMaxDataBytes = 0xFFFFFFFFll - 37;

std::string SystemReason(int error) {
    return error != 0 ? std::strerror(error) : "the file could not be written";
}

// The song's length in output frames, from a duration scan on an engine of its own (the render's
// engine stays exactly as rondelay-render has it).
int64_t ExpectedFrames(const RenderOptions& options) {
    OfflineRender scan(options);
    if (!scan.Open()) return 0;
    Song& engine = scan.GetSong();
    const int32_t mixRate = engine.MixRate();
    if (mixRate <= 0) return 0;
    const auto maxFrames = static_cast<int64_t>(std::llround(options.maxSeconds * mixRate));
    const int64_t mixed = std::min(engine.ScanSongFrames(maxFrames), maxFrames);
    if (mixed <= 0) return 0;
    return static_cast<int64_t>(static_cast<double>(mixed) * options.rate / mixRate);
}

bool WriteAll(std::FILE* file, const uint8_t* data, size_t bytes) {
    return bytes == 0 || std::fwrite(data, 1, bytes, file) == bytes;
}

}  // namespace

std::FILE* CreateFileBeside(const std::string& target, std::string& tempName, int& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = target + ".part" + (attempt > 0 ? std::to_string(attempt) : std::string());
        const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            std::FILE* file = ::fdopen(fd, "wb");
            if (file == nullptr) {
                error = errno;
                ::close(fd);
                ::unlink(tempName.c_str());
            }
            return file;
        }
        if (errno != EEXIST) {
            error = errno;
            return nullptr;
        }
    }
    error = EEXIST;
    return nullptr;
}

std::string WavExportName(const std::string& chosen) {
    const size_t slash = chosen.find_last_of('/');
    const std::string base = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
    if (base.empty() || base.find('.') != std::string::npos) return chosen;
    return chosen + ".wav";
}

WavExportResult ExportWav(const RenderOptions& options, const std::string& target, WavExportProgress& progress) {
    WavExportResult result;
    progress.framesDone.store(0, std::memory_order_relaxed);
    OfflineRender render(options);
    if (!render.Open()) {
        result.error = render.OpenError();
        return result;
    }
    progress.framesExpected.store(ExpectedFrames(options), std::memory_order_relaxed);

    std::string tempName;
    int error = 0;
    std::FILE* file = CreateFileBeside(target, tempName, error);
    if (file == nullptr) {
        result.error = "cannot write \"" + target + "\": " + SystemReason(error);
        return result;
    }
    const int64_t limit = kMaxDataBytes / render.BytesPerFrame() * render.BytesPerFrame();
    auto header = MakeWavHeader(options.rate, options.bits, options.channels, 0);
    bool ok = WriteAll(file, header.data(), header.size());
    render.Start();
    int64_t dataBytes = 0;
    while (ok) {
        if (progress.cancel.load(std::memory_order_relaxed)) {
            result.cancelled = true;
            break;
        }
        const size_t bytes = render.NextBuffer();
        if (bytes == 0) break;
        size_t take = bytes;
        if (dataBytes + static_cast<int64_t>(take) > limit) take = static_cast<size_t>(limit - dataBytes);
        ok = WriteAll(file, render.Buffer(), take);
        dataBytes += static_cast<int64_t>(take);
        progress.framesDone.store(dataBytes / render.BytesPerFrame(), std::memory_order_relaxed);
        if (take < bytes) break;
    }
    const uint8_t pad = 0;
    if (ok && !result.cancelled && dataBytes % 2 != 0) ok = WriteAll(file, &pad, 1);
    if (ok && !result.cancelled) {
        header = MakeWavHeader(options.rate, options.bits, options.channels, static_cast<uint32_t>(dataBytes));
        ok = std::fseek(file, 0, SEEK_SET) == 0 && WriteAll(file, header.data(), header.size());
    }
    if (!ok) error = errno;
    // A full disk may only show when the buffered bytes go out, or when they reach the disk.
    if (ok && !result.cancelled) {
        ok = std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
        if (!ok) error = errno;
    }
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && !result.cancelled && ::rename(tempName.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok || result.cancelled) {
        ::unlink(tempName.c_str());
        if (!ok && !result.cancelled) result.error = "cannot write \"" + target + "\": " + SystemReason(error);
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace rdl
