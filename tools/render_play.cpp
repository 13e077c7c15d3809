#include "tools/render_play.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "audio/audio_output.h"
#include "audio/offline_render.h"
#include "audio/render_progress.h"
#include "audio/tone_stage.h"
#include "engine/engine.h"

namespace rdl {
namespace {

// The mixing thread's notification, as the main window takes it: a flag that coalesces every
// notification until the waiting side has seen it.
class PlayWaiter : public NotifyTarget {
public:
    void PlayerNotify() override {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_pending = true;
        }
        m_wake.notify_one();
    }
    // Waits for the next notification; late buffers send none, so the wait also ends on its own.
    void Wait() {
        std::unique_lock<std::mutex> hold(m_lock);
        m_wake.wait_for(hold, std::chrono::milliseconds(100), [this] { return m_pending; });
        m_pending = false;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_pending = false;
};

// Buffers the device plays after the thread has filled one: three others, then that one. One
// more lets the sink finish writing it before the device stops.
constexpr uint64_t kCyclesUntilPlayed = 5;

}  // namespace

int PlayRealtime(const RenderOptions& options) {
    RenderOptions o = options;
    o.pan.resize(kMaxChannels, PanLetterOfCode(PanMute));
    Engine engine;
    AudioOutput audio;
    PlayWaiter waiter;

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
    ApplyRenderSettings(engine, o);
    if (!engine.LoadModule(o.modulePath)) {
        std::fprintf(stderr, "rondelay-render: %s\n",
                     LoadErrorText(o.modulePath, engine.Status(), engine.LoadError()).c_str());
        return 1;
    }
    const std::array<int32_t, ToneFeatureCount> levels{o.treble, o.bass, o.reverb, o.chorus};
    if (levels != ToneStage::kFlatLevels) {
        // The device's own tone controls, where it has them.
        audio.DetectMixerFeatures();
        for (int i = 0; i < ToneFeatureCount; ++i) audio.SetFeatureLevel(i, levels[static_cast<size_t>(i)]);
    }
    audio.Attach(engine);
    audio.SetNotifyTarget(&waiter);
    engine.Play();
    if (o.startSeconds > 0.0) engine.SeekTo(std::llround(o.startSeconds * engine.MixRate()));
    if (!audio.StartAudioDevice(o.rate, o.bits, o.channels)) {
        std::fprintf(stderr, "rondelay-render: Cannot initialize MMPM/2 interface\n%s\n",
                     engine.ModuleDescription().c_str());
        audio.SetNotifyTarget(nullptr);
        return 1;
    }

    const int64_t frameBytes = o.bits / 8 * o.channels;
    const int64_t byteLimit = std::llround(o.maxSeconds * o.rate) * frameBytes;
    const uint64_t songBuffers = static_cast<uint64_t>((byteLimit + audio.BufferSize() - 1) / audio.BufferSize());
    uint64_t lastCycle = songBuffers;  // the last cycle whose buffer belongs to the song
    TerminalLine line(!o.quiet && isatty(STDERR_FILENO) == 1);
    const double mixRate = std::max(engine.MixRate(), 1);
    for (;;) {
        waiter.Wait();
        // After the end the song is back at its start; the line keeps where it was last heard.
        if (engine.Status() == Playing && line.Due(false)) {
            line.Show(PlayProgressText(static_cast<double>(engine.SongFrame()) / mixRate, engine.GetPosition(),
                                       engine.GetSongLength(), engine.GetRow()));
        }
        const uint64_t cycles = audio.CompletedCycles();
        // The song ended in the cycle in progress at the latest.
        if (engine.Status() != Playing && cycles + 1 < lastCycle) lastCycle = cycles + 1;
        if (cycles >= lastCycle + kCyclesUntilPlayed) break;
    }
    line.Finish();
    audio.SetNotifyTarget(nullptr);
    engine.EngineClose();  // stops the device
    audio.ShutdownAudio();
    return 0;
}

}  // namespace rdl
