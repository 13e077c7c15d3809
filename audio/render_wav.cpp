#include "audio/render_wav.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "audio/offline_render.h"
#include "audio/render_progress.h"
#include "audio/wav_export.h"
#include "audio/wav_header.h"

namespace rdl {
namespace {

// The data chunk's size field is 32 bits; longer output is cut to whole frames below it, with
// room left in the RIFF size for the pad byte of an odd chunk.
constexpr int64_t kMaxDataBytes = 0xFFFFFFFFll - 37;

bool WriteAll(std::FILE* file, const uint8_t* data, size_t bytes) {
    return bytes == 0 || std::fwrite(data, 1, bytes, file) == bytes;
}

// Pieces from this size on go straight to the file: the stream's buffer would only copy them.
constexpr size_t kDirectBytes = 16384;

bool WriteData(std::FILE* file, const uint8_t* data, size_t bytes) {
    if (bytes < kDirectBytes) return WriteAll(file, data, bytes);
    // What the stream holds goes first.
    if (std::fflush(file) != 0) return false;
    const int fd = fileno(file);
    while (bytes > 0) {
        const ssize_t written = ::write(fd, data, bytes);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        bytes -= static_cast<size_t>(written);
    }
    return true;
}

// The progress line on a terminal: the share of the output written, the song time reached of
// the time where the output ends, and how many times faster than real time it goes.
class Progress {
public:
    explicit Progress(bool enabled) : m_line(enabled) {}
    // Before the song starts: where it ends, from the duration scan.
    void Prepare(OfflineRender& render) {
        if (!m_line.Enabled()) return;
        Song& engine = render.GetSong();
        const RenderOptions& o = render.Options();
        m_mixRate = std::max(engine.MixRate(), 1);
        const double limit = o.startSeconds + o.maxSeconds;
        const int64_t frames = engine.ScanSongFrames(static_cast<int64_t>(std::ceil(limit * m_mixRate)));
        m_endSeconds = std::min(static_cast<double>(std::max<int64_t>(frames, 0)) / m_mixRate, limit);
        m_begun = std::chrono::steady_clock::now();
    }
    void Show(OfflineRender& render, bool force) {
        if (!m_line.Due(force)) return;
        const double start = static_cast<double>(render.StartFrame()) / m_mixRate;
        const double written = static_cast<double>(render.FramesWritten()) / render.Options().rate;
        const double end = std::max(m_endSeconds, start);
        // The last buffer ends in silence after the song; the song time stops at its end.
        const double song = std::min(start + written, end);
        const double share = force ? 1.0 : end > start ? (song - start) / (end - start) : 1.0;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_begun).count();
        const double speed = written / std::max(elapsed, 1e-3);
        m_line.Show(RenderProgressText(share, song, end, speed));
    }
    void Finish() { m_line.Finish(); }

private:
    TerminalLine m_line;
    int32_t m_mixRate = 1;
    double m_endSeconds = 0.0;
    std::chrono::steady_clock::time_point m_begun{};
};

// "rondelay-render: cannot write "x.wav": No space left on device"
void PrintWriteError(const std::string& path, int error) {
    std::fprintf(stderr, "rondelay-render: cannot write \"%s\": %s\n", path.c_str(),
                 error != 0 ? std::strerror(error) : "the file could not be written");
}

// True for a file this program could have written: a RIFF WAVE file, or an empty one.
bool LooksLikeWav(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char head[12] = {};
    const size_t got = std::fread(head, 1, sizeof(head), file);
    std::fclose(file);
    return got == 0 ||
           (got == sizeof(head) && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0);
}

}  // namespace

std::string OutputRefusal(const RenderOptions& options) {
    const std::string path = EffectiveOutputPath(options);
    if (path == "-") return {};
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) return {};  // nothing there to lose
    struct stat module {};
    if (::stat(options.modulePath.c_str(), &module) == 0 && module.st_dev == target.st_dev &&
        module.st_ino == target.st_ino)
        return "the output \"" + path + "\" is the module itself";
    // A device or a pipe (/dev/null, a FIFO) is written to, not replaced.
    if (!S_ISREG(target.st_mode) || options.force || LooksLikeWav(path)) return {};
    return "\"" + path + "\" exists and is not a WAV file (--force replaces it)";
}

std::string StartPastEndError(const RenderOptions& options) {
    if (options.startSeconds <= 0.0) return {};
    OfflineRender scan(options);
    if (!scan.Open()) return {};  // the load error is the render's to report
    Song& engine = scan.GetSong();
    const int32_t mixRate = engine.MixRate();
    if (mixRate <= 0) return {};
    const int64_t target = std::llround(options.startSeconds * mixRate);
    const int64_t frames = engine.ScanSongFrames(target + 1);
    if (frames > target) return {};
    char text[160];
    std::snprintf(text, sizeof(text), "--start %.3f is past the end of the song, which lasts %.3f seconds",
                  options.startSeconds, static_cast<double>(std::max<int64_t>(frames, 0)) / mixRate);
    return text;
}

int64_t PredictRenderedBytes(const RenderOptions& options) {
    // A second engine only loads and scans: the one that renders stays untouched by the scan.
    OfflineRender scan(options);
    if (!scan.Open()) return -1;
    Song& engine = scan.GetSong();
    const int64_t rate = options.rate;
    const int64_t mixRate = engine.MixRate();
    const int64_t bufferBytes = static_cast<int64_t>(scan.BufferSize());
    const int64_t bytesPerFrame = scan.BytesPerFrame();
    const int64_t bufferFrames = bufferBytes / bytesPerFrame;
    const int64_t byteLimit = std::llround(options.maxSeconds * options.rate) * bytesPerFrame;
    if (rate <= 0 || mixRate <= 0 || bufferFrames <= 0) return -1;
    // Mixed frames enough to fill every buffer up to the limit, and one more buffer: a song that
    // lasts at least that long is cut by the limit alone.
    const int64_t limitBuffers = byteLimit / bufferBytes + 2;
    const int64_t scanLimit = limitBuffers * bufferFrames * mixRate / rate + 2;
    const int64_t songFrames = engine.ScanSongFrames(scanLimit);
    if (songFrames < 0) return -1;
    // Buffer j is full once ceil(j * bufferFrames * mixRate / rate) mixed frames are stored (the
    // writers hold each mixed frame for rate / mixRate device frames). The end of the song is seen
    // when the tick after its last frame is due, so rendering goes on while a buffer takes no
    // more than songFrames mixed frames, and stops after the first buffer that needs more.
    const int64_t buffers = songFrames * rate / (bufferFrames * mixRate) + 1;
    if (buffers >= limitBuffers) return byteLimit;
    return std::min(buffers * bufferBytes, byteLimit);
}

int RenderToWav(const RenderOptions& options) {
    if (const std::string refusal = OutputRefusal(options); !refusal.empty()) {
        std::fprintf(stderr, "rondelay-render: %s\n", refusal.c_str());
        return 2;
    }
    OfflineRender render(options);
    if (!render.Open()) {
        std::fprintf(stderr, "%s\n", render.OpenError().c_str());
        return 1;
    }
    if (const std::string error = StartPastEndError(options); !error.empty()) {
        std::fprintf(stderr, "rondelay-render: %s\n", error.c_str());
        return 2;
    }
    const std::string path = EffectiveOutputPath(options);
    const bool toStdout = path == "-";
    // A regular file (or none yet) is written beside the target and renamed over it when
    // complete, so a failed render leaves no broken WAV; a device or a pipe is written to.
    struct stat existing {};
    const bool direct = toStdout || (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode));
    std::string tempName;
    int error = 0;
    std::FILE* file = nullptr;
    if (toStdout) {
        file = stdout;
    } else if (direct) {
        file = std::fopen(path.c_str(), "wb");
        error = errno;
    } else {
        file = CreateFileBeside(path, tempName, error);
    }
    if (file == nullptr) {
        PrintWriteError(path, error);
        return 1;
    }
    // The render hands over half a second at a time, written straight to the file; smaller
    // pieces (low rates, the header) are gathered into large writes, so the system calls do not
    // add a cost per buffer that stays the same at lower rates.
    // Standard output keeps its buffer to the end of the program (stdio flushes it at exit).
    static char stdoutStream[1 << 16];
    static bool stdoutBuffered = false;
    std::vector<char> fileStream;
    if (!toStdout) {
        fileStream.resize(1 << 16);
        std::setvbuf(file, fileStream.data(), _IOFBF, fileStream.size());
    } else if (!stdoutBuffered) {
        stdoutBuffered = true;
        std::setvbuf(stdout, stdoutStream, _IOFBF, sizeof(stdoutStream));
    }
    // A file (or redirected standard output) gets its sizes patched at the end; a pipe cannot
    // seek, so the sizes come from the song's length, scanned without mixing.
    const bool seekable = std::fseek(file, 0, SEEK_SET) == 0;
    const int64_t maxData = kMaxDataBytes / render.BytesPerFrame() * render.BytesPerFrame();
    const int64_t limit = seekable ? maxData : std::clamp<int64_t>(PredictRenderedBytes(options), 0, maxData);
    const int64_t announced = seekable ? 0 : limit;

    auto header = MakeWavHeader(options.rate, options.bits, options.channels, static_cast<uint32_t>(announced));
    bool ok = WriteAll(file, header.data(), header.size());
    if (!ok) error = errno;
    // The progress line is for a person watching a file being written; a WAV on standard output
    // is usually read by another program that shares the terminal.
    Progress progress(!toStdout && !options.quiet && isatty(STDERR_FILENO) == 1);
    progress.Prepare(render);
    render.Start();
    int64_t dataBytes = 0;
    while (ok) {
        const size_t bytes = render.NextBuffer();
        if (bytes == 0) break;
        size_t take = bytes;
        if (dataBytes + static_cast<int64_t>(take) > limit) take = static_cast<size_t>(limit - dataBytes);
        ok = WriteData(file, render.Buffer(), take);
        if (!ok) error = errno;
        dataBytes += static_cast<int64_t>(take);
        progress.Show(render, false);
        if (take < bytes) break;
    }
    // A render that stopped short of the announced size (its renderer stalled) is finished in
    // silence, so the stream still holds what its header says.
    if (ok && !seekable && dataBytes < announced) {
        const uint8_t silence = options.bits == 8 ? 0x7F : 0x00;
        const std::vector<uint8_t> rest(static_cast<size_t>(std::min<int64_t>(announced - dataBytes, 1 << 16)),
                                        silence);
        while (ok && dataBytes < announced) {
            const size_t take =
                static_cast<size_t>(std::min<int64_t>(announced - dataBytes, static_cast<int64_t>(rest.size())));
            ok = WriteAll(file, rest.data(), take);
            if (!ok) error = errno;
            dataBytes += static_cast<int64_t>(take);
        }
    }
    progress.Show(render, true);
    progress.Finish();
    // A RIFF chunk of odd size is followed by one zero byte, which the RIFF size counts.
    const uint8_t pad = 0;
    if (ok && dataBytes % 2 != 0) ok = WriteAll(file, &pad, 1);
    if (ok && seekable) {
        header = MakeWavHeader(options.rate, options.bits, options.channels, static_cast<uint32_t>(dataBytes));
        ok = std::fseek(file, 0, SEEK_SET) == 0 && WriteAll(file, header.data(), header.size());
    }
    if (!ok && error == 0) error = errno;
    if (std::fflush(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!toStdout && std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && !tempName.empty() && ::rename(tempName.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        if (!tempName.empty()) ::unlink(tempName.c_str());
        PrintWriteError(path, error);
        return 1;
    }
    return 0;
}

int PrintModuleInfo(const RenderOptions& options, std::FILE* out) {
    OfflineRender render(options);
    if (!render.Open()) {
        std::fprintf(stderr, "%s\n", render.OpenError().c_str());
        return 1;
    }
    Song& engine = render.GetSong();
    const int32_t mixRate = engine.MixRate();
    const auto maxFrames = static_cast<int64_t>(std::llround(options.maxSeconds * mixRate));
    const int64_t frames = std::min(engine.ScanSongFrames(maxFrames), maxFrames);
    const double seconds = frames > 0 && mixRate > 0 ? static_cast<double>(frames) / mixRate : 0.0;
    std::fprintf(out, "title: %s\n", engine.GetModuleTitle().c_str());
    std::fprintf(out, "description: %s\n", engine.ModuleDescription().c_str());
    std::fprintf(out, "channels: %d\n", engine.GetChannelCount());
    std::fprintf(out, "song length: %d\n", engine.GetSongLength());
    std::fprintf(out, "patterns: %d\n", engine.GetPatternCount());
    std::fprintf(out, "samples: %d\n", engine.GetSampleCount());
    std::fprintf(out, "duration: %.3f\n", seconds);
    // A module played through libopenmpt names its format and the tracker that made it.
    const std::string format = engine.ModuleMetadata("type_long");
    if (!format.empty()) {
        const std::string tracker = engine.ModuleMetadata("tracker");
        std::fprintf(out, "format: %s%s\n", format.c_str(), tracker.empty() ? "" : (" (" + tracker + ")").c_str());
    }
    // How the file is read: the family and ticks played, and the guess where a choice overrode it.
    const Song::Reading reading = engine.HowPlayed();
    const auto line = [out](const char* key, const std::string& played, const std::string& detected) {
        if (played.empty()) return;
        if (played == detected) {
            std::fprintf(out, "%s: %s\n", key, played.c_str());
        } else {
            std::fprintf(out, "%s: %s (chosen; the file suggests %s)\n", key, played.c_str(), detected.c_str());
        }
    };
    line("tracker", reading.tracker, reading.detectedTracker);
    line("timing", reading.timing, reading.detectedTiming);
    const std::vector<Song::SubsongInfo> songs = engine.ScanSubsongs(maxFrames);
    std::fprintf(out, "subsongs: %zu\n", songs.size());
    for (size_t k = 0; k < songs.size(); ++k) {
        const double length = mixRate > 0 ? static_cast<double>(std::min(songs[k].frames, maxFrames)) / mixRate : 0.0;
        std::fprintf(out, "subsong %zu: %.3f\n", k + 1, length);
    }
    return 0;
}

}  // namespace rdl
