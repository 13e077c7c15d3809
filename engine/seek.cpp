// Seeking by time: the song is replayed from its start by the sequencer alone (the same
// ProcessTick that Render runs), and between two ticks every channel's place in its sample is
// moved on by arithmetic instead of being mixed frame by frame.
#include <algorithm>
#include <cstdint>

#include "engine/engine.h"
#include "engine/writers.h"

namespace rdl {

namespace {

// Frames at the end of a tick's run that are stepped one at a time, so that the channel's
// current and previous values are those the mixer leaves.
constexpr int32_t kSteppedFrames = 2;

// A fade of about 5 ms on each side of a seek made while playing.
constexpr int32_t kFadeDivisor = 200;

// Scales `frames` frames of finished PCM, frame i by gain(i) / frames.
template <typename Gain>
void ScalePcm(OutputFormatKind format, uint8_t* data, int32_t frames, Gain gain) {
    const bool stereo = format == OutputFormatKind::Stereo16 || format == OutputFormatKind::Stereo8;
    const bool wide = format == OutputFormatKind::Stereo16 || format == OutputFormatKind::Mono16;
    const int values = stereo ? 2 : 1;
    for (int32_t i = 0; i < frames; ++i) {
        const int32_t g = gain(i);
        for (int v = 0; v < values; ++v) {
            if (wide) {
                uint8_t* at = data + (static_cast<ptrdiff_t>(i) * values + v) * 2;
                const auto sample = static_cast<int16_t>(at[0] | (at[1] << 8));
                const auto scaled = static_cast<uint16_t>(static_cast<int16_t>(sample * g / frames));
                at[0] = static_cast<uint8_t>(scaled);
                at[1] = static_cast<uint8_t>(scaled >> 8);
            } else {
                uint8_t* at = data + static_cast<ptrdiff_t>(i) * values + v;
                *at = static_cast<uint8_t>(128 + (*at - 128) * g / frames);
            }
        }
    }
}

}  // namespace

void Engine::KeepSongStart() {
    m_firstTickLength = m_tickLength;
    m_jumpGuards.Clear();
}

// Moves voice v on by `frames` mixed frames, as MixOneFrame would, without reading the sample.
// Within a run the place in the sample (Voice::Place) grows by the same amount per frame; only
// the end of the sample (which turns into the loop or into silence) and the loop's wraps
// interrupt it, and both are whole-byte subtractions. With `stepLast` the last frames are mixed
// one by one, so that the voice's current and previous values are those the mixer leaves;
// otherwise they are left at zero, as nothing but the next frames reads them.
void Engine::AdvanceVoice(Voice& v, int32_t frames, int32_t reference, bool stepLast) {
    // A sample chosen to take over at the loop point (accurate playback) changes at a wrap:
    // such a voice is stepped frame by frame until it has.
    const int32_t stepped = v.hasPending ? frames : stepLast ? std::min(frames, kSteppedFrames) : 0;
    int64_t bulk = frames - stepped;
    if (bulk > 0 && !v.Silent() && reference > 0) {
        if (v.position >= v.End()) {
            v.Wrap();
        }
        const int64_t ref = reference;
        const int64_t perFrame = v.PerFrame(ref);
        if (perFrame <= 0) {
            bulk = 0;
        }
        if (v.playState == PlaySample && bulk > 0) {
            const int64_t at = v.Place(ref);
            int64_t moved = at + bulk * perFrame;
            if (moved < static_cast<int64_t>(v.sample.length) * ref) {
                bulk = 0;
            } else {
                // The first frame after which the place reaches the sample's end.
                const int64_t toEnd = v.FramesUntil(v.sample.length, ref, perFrame);
                moved = at + toEnd * perFrame;
                bulk -= toEnd;
            }
            v.SetPlace(moved, ref);
            v.Wrap();
        }
        if (v.playState == PlayLoop && bulk > 0 && v.sample.loopLength > 0) {
            const int64_t span = static_cast<int64_t>(v.sample.loopLength) * ref;
            int64_t moved = v.Place(ref) + bulk * perFrame;
            if (moved >= span) {
                v.events |= kVoiceLooped;
                moved -= span;
                if (moved >= span) {
                    moved %= span;
                }
            }
            v.SetPlace(moved, ref);
        }
        v.previousValue = 0;
        v.currentValue = 0;
    }
    for (int32_t i = frames - stepped; i < frames; ++i) {
        MixOneFrame(v, false, reference, nullptr);
    }
}

int64_t Engine::SeekLocked(int64_t target) {
    if (!m_module.image || m_status.load(std::memory_order_relaxed) != Playing) {
        return -1;
    }
    // The song replays as after a fresh load: no jump taken yet, every channel as the loader
    // leaves it.
    m_jumpGuards.Clear();
    for (auto& ch : m_channels) {
        ch = ChannelState{};
    }
    for (auto& v : m_voices) {
        v = Voice{};
    }
    // A request that came in while this one is made stays for the next buffer.
    const int64_t waiting = m_seekRequest.load(std::memory_order_acquire);
    ResetSong();
    if (waiting >= 0) {
        int64_t none = -1;
        m_seekRequest.compare_exchange_strong(none, waiting, std::memory_order_acq_rel);
    }
    m_tickLength = m_firstTickLength;
    m_tickCounter = 0;

    const int32_t reference = m_referenceRate.load(std::memory_order_relaxed);
    const int channels = m_module.channelCount;
    int64_t at = 0;
    // The tick length in force runs before the first tick, as it does when the song starts.
    int64_t length = m_tickLength;
    // No tick is longer than this (the slowest tempo, 32 BPM, at the Tempo slider's setting):
    // only the ticks that may be the last before the target need their last frames mixed.
    const int64_t longestTick =
        static_cast<int64_t>(reference) * 500 / 64 / std::max(m_tempoPercent.load(std::memory_order_relaxed), 1) + 1;
    while (m_status.load(std::memory_order_relaxed) == Playing && at + length <= target) {
        const bool mayBeLast = target - (at + length) < longestTick;
        for (int c = 0; c < channels; ++c) {
            AdvanceVoice(m_voices[c], static_cast<int32_t>(length), reference, mayBeLast);
            ReadVoiceEvents(c);
        }
        at += length;
        ProcessTick();
        if (m_status.load(std::memory_order_relaxed) != Playing) {
            break;
        }
        ComputeTickLength();
        length = std::max(m_tickLength, 1);  // a tick of no frames still takes one
    }
    m_tickCounter = 0;
    m_songFrame.store(at, std::memory_order_relaxed);

    // What sounded before the seek is not heard after it.
    std::fill(std::begin(m_echo.ring), std::end(m_echo.ring), 0);
    m_echo.writeIndex = 0;
    m_echo.pacing = 0;
    std::fill(std::begin(m_phase.ringA), std::end(m_phase.ringA), 0);
    std::fill(std::begin(m_phase.ringB), std::end(m_phase.ringB), 0);
    NonlinearState& n = m_nonlinearState;
    n.carryA1 = n.carryA2 = n.carryB1 = n.carryB2 = 0;
    return at;
}

int64_t Engine::SeekTo(int64_t frames) {
    std::lock_guard lock(m_mutex);
    m_seekRequest.store(-1, std::memory_order_relaxed);
    return SeekLocked(std::max<int64_t>(frames, 0));
}

void Engine::RequestSeek(int64_t frames) {
    m_seekRequest.store(std::max<int64_t>(frames, 0), std::memory_order_release);
}

void Engine::RequestSeekBy(int64_t frames) {
    const int64_t waiting = m_seekRequest.load(std::memory_order_acquire);
    const int64_t from = waiting >= 0 ? waiting : SongFrame();
    int64_t target = 0;
    if (__builtin_add_overflow(from, frames, &target)) target = frames < 0 ? 0 : INT64_MAX;
    RequestSeek(target);
}

// The buffer's first few milliseconds finish the old place fading out, the seek is made, and the
// new place fades in: no step in the wave the listener would hear as a click.
bool Engine::FillBufferAcrossSeek(OutputWriter& writer, uint8_t* begin, uint8_t* end, RenderPath path) {
    const int64_t target = m_seekRequest.exchange(-1, std::memory_order_acq_rel);
    const int32_t frameBytes = std::max(writer.BytesPerFrame(), 1);
    const auto total = static_cast<int32_t>((end - begin) / frameBytes);
    const int32_t fade = std::clamp(DeviceRate() / kFadeDivisor, 1, std::max(total / 2, 1));
    m_fillingAcrossSeek = true;
    bool ok = true;
    uint8_t* middle = begin;
    if (total >= 2) {
        middle = begin + static_cast<ptrdiff_t>(fade) * frameBytes;
        ok = FillBuffer(writer, begin, middle, path);
        ScalePcm(writer.Format(), begin, fade, [fade](int32_t i) { return fade - 1 - i; });
    }
    if (target >= 0) {
        std::lock_guard lock(m_mutex);
        SeekLocked(target);
    }
    ok = FillBuffer(writer, middle, end, path) && ok;
    if (total >= 2) {
        ScalePcm(writer.Format(), middle, fade, [](int32_t i) { return i; });
    }
    m_fillingAcrossSeek = false;
    return ok;
}

}  // namespace rdl
