#include "tools/render_play.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "audio/audio_output.h"
#include "audio/offline_render.h"
#include "audio/render_progress.h"
#include "audio/render_wav.h"
#include "audio/tone_stage.h"
#include "engine/song_slot.h"
#include "engine/writers.h"

namespace rdl {
namespace {

// Decides on the mixing thread when playing is over, so the waiting thread sleeps through the
// song instead of waking for every buffer; it only looks itself when no on-time buffer has
// come for a while (a machine too busy to keep up sends no notifications).
class PlayWaiter : public NotifyTarget {
public:
    explicit PlayWaiter(std::function<bool()> finished) : m_finished(std::move(finished)) {}
    void PlayerNotify() override {
        if (!m_finished()) return;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_done = true;
        }
        m_wake.notify_one();
    }
    // True once the mixing thread has seen the end; false after the timeout without it.
    bool Wait(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_wake.wait_for(hold, timeout, [this] { return m_done; });
    }

private:
    std::function<bool()> m_finished;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_done = false;
};

// Buffers the device plays after the thread has filled one: three others, then that one. One
// more lets the sink finish writing it before the device stops.
constexpr uint64_t kCyclesUntilPlayed = 5;

}  // namespace

int PlayRealtime(const RenderOptions& options) {
    if (const std::string error = StartPastEndError(options); !error.empty()) {
        std::fprintf(stderr, "rondelay-render: %s\n", error.c_str());
        return 2;
    }
    RenderOptions o = options;
    o.pan.resize(kMaxChannels, PanLetterOfCode(PanMute));
    SongSlot engine;
    AudioOutput audio;
    // The last cycle whose buffer belongs to the song; set from the mixing thread's notification
    // (or this thread's own look after a timeout), never by both at once.
    std::mutex endLock;
    const int64_t frameBytes = o.bits / 8 * o.channels;
    const int64_t byteLimit = std::llround(o.maxSeconds * o.rate) * frameBytes;
    const int64_t bufferBytes =
        std::max<int64_t>(OutputWriter::BufferSizeFor(o.rate, o.bits, o.channels, kRenderBufferDivisor), 1);
    uint64_t lastCycle = static_cast<uint64_t>((byteLimit + bufferBytes - 1) / bufferBytes);
    // Called once the current cycle's buffer is filled, which CompletedCycles does not count yet.
    auto finished = [&](uint64_t cycles) {
        std::lock_guard<std::mutex> hold(endLock);
        // The song ended in the cycle in progress at the latest.
        if (engine.Status() != Playing && cycles + 1 < lastCycle) lastCycle = cycles + 1;
        return cycles >= lastCycle + kCyclesUntilPlayed;
    };
    PlayWaiter waiter([&] { return finished(audio.CompletedCycles() + 1); });

    // The engine opens as the offline render opens it; the device starts only once the song is
    // playing, so its first buffer is the song's first buffer and the sound matches the offline
    // render after the ring's three silent buffers.
    engine.SetDeviceStarter([&engine](int32_t rate, int32_t, int32_t) {
        engine.SetDeviceRate(rate);
        return true;
    });
    engine.EngineOpen(o.rate, o.bits, o.channels);
    audio.SetBufferDivisor(kRenderBufferDivisor);
    audio.SetVolume(o.volume);
    engine.ApplySettings(o);
    if (!engine.LoadModule(o.modulePath)) {
        std::fprintf(stderr, "rondelay-render: %s\n",
                     LoadErrorText(o.modulePath, engine.Status(), engine.LoadError()).c_str());
        return 1;
    }
    if (o.subsong != 1 && !engine.SelectSubsong(o.subsong - 1)) {
        std::fprintf(stderr, "rondelay-render: \"%s\" has no subsong %d\n", o.modulePath.c_str(), o.subsong);
        return 1;
    }
    const std::array<int32_t, ToneFeatureCount> levels{o.treble, o.bass, o.reverb, o.chorus};
    if (levels != ToneStage::kFlatLevels) {
        // The device's own tone controls, where it has them.
        audio.DetectMixerFeatures();
        for (int i = 0; i < ToneFeatureCount; ++i) audio.SetFeatureLevel(i, levels[static_cast<size_t>(i)]);
    }
    // The song's end for the fade, its repeats counted; the scan leaves the song at its start.
    const double mixRate = std::max(engine.MixRate(), 1);
    double songEnd = 0.0;
    if (o.fadeSeconds > 0.0) {
        const auto limit = static_cast<int64_t>(std::ceil((o.startSeconds + o.maxSeconds) * mixRate)) + 1;
        songEnd = static_cast<double>(std::max<int64_t>(engine.ScanSongFrames(limit), 0)) / mixRate;
    }
    audio.Attach(engine);
    audio.SetNotifyTarget(&waiter);
    engine.Play();
    if (o.startSeconds > 0.0) engine.SeekTo(std::llround(o.startSeconds * mixRate));
    if (o.fadeSeconds > 0.0) {
        // As the offline render fades: the last seconds before the song's end or the limit,
        // whichever comes first, counted from where the seek landed.
        const double start = static_cast<double>(engine.SongFrame()) / mixRate;
        const double end = std::min(songEnd, start + o.maxSeconds);
        audio.SetFadeOut(std::max(end - o.fadeSeconds, start), end);
    }
    if (!audio.StartAudioDevice(o.rate, o.bits, o.channels)) {
        std::fprintf(stderr, "rondelay-render: %s\n", audio.StartFailure().c_str());
        audio.SetNotifyTarget(nullptr);
        return 1;
    }

    // Without a progress line nothing wakes this thread but the end (it looks itself every two
    // seconds, for a machine too busy to send on-time notifications); with one, it looks in as
    // often as the line is redrawn.
    TerminalLine line(!o.quiet && isatty(STDERR_FILENO) == 1);
    const auto look = std::chrono::milliseconds(line.Enabled() ? 250 : 2000);
    while (!waiter.Wait(look)) {
        // After the end the song is back at its start; the line keeps where it was last heard.
        if (engine.Status() == Playing && line.Due(false)) {
            line.Show(PlayProgressText(static_cast<double>(engine.SongFrame()) / mixRate, engine.GetPosition(),
                                       engine.GetSongLength(), engine.GetRow()));
        }
        if (finished(audio.CompletedCycles())) break;
    }
    line.Finish();
    audio.SetNotifyTarget(nullptr);
    engine.EngineClose();  // stops the device
    audio.ShutdownAudio();
    return 0;
}

}  // namespace rdl
