/*
 * Renders a song offline, buffer by buffer, into a WAV file that carries a temporary name until it
 * is finished. ExportWav and ExportStems both first run a scan that estimates the length for the
 * progress, then hand the work to RenderToTemp, which loads its own engine per file and closes
 * what it wrote. A temporary name that RenderToTemp reports as ok belongs to the caller, which
 * renames or deletes it; on failure or cancel RenderToTemp has already deleted it. The atomics in
 * the progress are the state shared with a watching thread.
 */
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

// Zero means no system call left a reason, and strerror would then describe success.
std::string SystemReason(int error) {
    return error != 0 ? std::strerror(error) : "the file could not be written";
}

// The song's length in output frames, from a duration scan on an engine of its own (the render's
// engine stays exactly as rondelay-render has it).
int64_t ExpectedFrames(const RenderOptions& options) {
    // A result of 0 stands for an unknown length and doesn't stop the export.
    OfflineRender scan(options);
    if (!scan.Open()) return 0;
    Song& engine = scan.GetSong();
    const int32_t mixRate = engine.MixRate();
    if (mixRate <= 0) return 0;
    const auto maxFrames = static_cast<int64_t>(std::llround(options.maxSeconds * mixRate));
    const int64_t mixed = std::min(engine.ScanSongFrames(maxFrames), maxFrames);
    if (mixed <= 0) return 0;
    // Converts from the engine's rate to the output rate: 480000 frames mixed at 48000 become
    // 441000 at 44100.
    return static_cast<int64_t>(static_cast<double>(mixed) * options.rate / mixRate);
}

// An empty write counts as success, which the render loop needs when the size limit falls exactly
// on a buffer's end and the next take is 0.
bool WriteAll(std::FILE* file, const uint8_t* data, size_t bytes) {
    return bytes == 0 || std::fwrite(data, 1, bytes, file) == bytes;
}

}  // namespace

// O_EXCL makes the existence check and the creation one step, so two exports to the same target
// get different names. Only EEXIST moves on to the next name, up to ".part99"; another error, such
// as a missing folder, would recur for every name. Staying in the target's folder keeps the later
// rename within one directory.
std::FILE* CreateFileBeside(const std::string& target, std::string& tempName, int& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = target + ".part" + (attempt > 0 ? std::to_string(attempt) : std::string());
        const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            std::FILE* file = ::fdopen(fd, "wb");
            if (file == nullptr) {
                // Saved before close and unlink, which may overwrite errno.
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

// Only the part after the last slash is searched for a dot, so "/music.d/song" still gains ".wav"
// while "song.flac" stays as chosen.
std::string WavExportName(const std::string& chosen) {
    const size_t slash = chosen.find_last_of('/');
    const std::string base = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
    if (base.empty() || base.find('.') != std::string::npos) return chosen;
    return chosen + ".wav";
}

namespace {

// One file's render: the song (only channel `solo` sounding when >= 0) into a new file beside
// `target`, named in tempName. The progress counts on from `framesBefore`. On success the file
// is complete and closed, for the caller to rename; otherwise it is removed.
WavExportResult RenderToTemp(const RenderOptions& options, const std::string& target, int32_t solo,
                             int64_t framesBefore, WavExportProgress& progress, std::string& tempName) {
    WavExportResult result;
    OfflineRender render(options);
    if (!render.Open()) {
        result.error = render.OpenError();
        return result;
    }
    if (solo >= 0) {
        Song& song = render.GetSong();
        for (int32_t c = 0; c < song.GetChannelCount(); ++c) song.SetChannelMuted(c, c != solo);
    }
    int error = 0;
    std::FILE* file = CreateFileBeside(target, tempName, error);
    if (file == nullptr) {
        result.error = "cannot write \"" + target + "\": " + SystemReason(error);
        return result;
    }
    // Rounded down to whole frames: at 4 bytes per frame, 4294967258 becomes 4294967256.
    const int64_t limit = kMaxDataBytes / render.BytesPerFrame() * render.BytesPerFrame();
    // The data size isn't known yet, so a header with size 0 holds the place until the rewrite
    // after the loop.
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
        progress.framesDone.store(framesBefore + dataBytes / render.BytesPerFrame(), std::memory_order_relaxed);
        // A shortened take means the limit is reached; the file ends there and still counts as
        // complete.
        if (take < bytes) break;
    }
    const uint8_t pad = 0;
    // RIFF chunks are padded to an even length, but the header keeps the unpadded size: 11025 data
    // bytes occupy 11026.
    if (ok && !result.cancelled && dataBytes % 2 != 0) ok = WriteAll(file, &pad, 1);
    if (ok && !result.cancelled) {
        header = MakeWavHeader(options.rate, options.bits, options.channels, static_cast<uint32_t>(dataBytes));
        ok = std::fseek(file, 0, SEEK_SET) == 0 && WriteAll(file, header.data(), header.size());
    }
    // Taken before fclose, which may change errno.
    if (!ok) error = errno;
    // A full disk may only show when the buffered bytes go out, or when they reach the disk.
    if (ok && !result.cancelled) {
        ok = std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
        if (!ok) error = errno;
    }
    // The close comes first in the condition so that it runs on every path; its error is kept only
    // if nothing failed earlier.
    if (std::fclose(file) != 0 && ok) {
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

std::string CannotWrite(const std::string& target, int error) {
    return "cannot write \"" + target + "\": " + SystemReason(error);
}

}  // namespace

WavExportResult ExportWav(const RenderOptions& options, const std::string& target, WavExportProgress& progress) {
    progress.framesDone.store(0, std::memory_order_relaxed);
    progress.framesExpected.store(ExpectedFrames(options), std::memory_order_relaxed);
    std::string tempName;
    WavExportResult result = RenderToTemp(options, target, -1, 0, progress, tempName);
    // Rename replaces an existing target in one step, so the old file stays intact until the new
    // one is complete.
    if (result.ok && ::rename(tempName.c_str(), target.c_str()) != 0) {
        result.ok = false;
        result.error = CannotWrite(target, errno);
        ::unlink(tempName.c_str());
    }
    return result;
}

// Only the last extension goes, and a leading dot isn't taken for one: "/mods/tune.v2.xm" with
// folder "/out" and channel 0 gives "/out/tune.v2-ch1.wav".
std::string StemPath(const std::string& folder, const std::string& modulePath, int32_t channel) {
    const size_t slash = modulePath.find_last_of('/');
    std::string name = slash == std::string::npos ? modulePath : modulePath.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    if (name.empty()) name = "module";
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + name + "-ch" + std::to_string(channel + 1) + ".wav";
}

WavExportResult ExportStems(const RenderOptions& options, const std::string& folder, WavExportProgress& progress,
                            std::vector<std::string>* written) {
    WavExportResult result;
    progress.framesDone.store(0, std::memory_order_relaxed);
    int32_t channels = 0;
    {
        OfflineRender probe(options);
        if (!probe.Open()) {
            result.error = LoadErrorText(options.modulePath, probe.Status(), probe.GetSong().LoadError());
            return result;
        }
        channels = probe.GetSong().GetChannelCount();
    }
    const int64_t expected = ExpectedFrames(options);
    progress.framesExpected.store(expected * channels, std::memory_order_relaxed);
    // Every stem is rendered under a temporary name first; only a complete set is renamed, so a
    // failure or a cancel leaves none of the set behind.
    std::vector<std::string> temps, targets;
    // `renamed` counts the stems already under their final names: if the third of four renames
    // fails, it is 2, so two targets and two temporary files are deleted.
    auto removeAll = [&](size_t renamed) {
        for (size_t i = 0; i < temps.size(); ++i) ::unlink((i < renamed ? targets[i] : temps[i]).c_str());
    };
    int64_t before = 0;
    for (int32_t c = 0; c < channels; ++c) {
        const std::string target = StemPath(folder, options.modulePath, c);
        std::string tempName;
        WavExportResult stem = RenderToTemp(options, target, c, before, progress, tempName);
        if (!stem.ok) {
            removeAll(0);
            return stem;
        }
        temps.push_back(tempName);
        targets.push_back(target);
        // Carries on from the frames really written, not the estimate, so the count doesn't jump
        // between stems.
        before = progress.framesDone.load(std::memory_order_relaxed);
    }
    for (size_t i = 0; i < temps.size(); ++i) {
        if (::rename(temps[i].c_str(), targets[i].c_str()) != 0) {
            result.error = CannotWrite(targets[i], errno);
            removeAll(i);
            return result;
        }
    }
    if (written != nullptr) *written = targets;
    result.ok = true;
    return result;
}

}  // namespace rdl
