// The module engine: one object holds the loaded module, the song, the channels, the scopes and
// the sound effects. The main thread calls the loader, the transport and the setters; the mixing
// thread calls Render. A mutex held for each Render call keeps song rewrites (load, unload,
// play, stop, open, close) away from a buffer in the making.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/engine_types.h"
#include "engine/post_mix.h"
#include "engine/render_amiga.h"
#include "engine/song.h"
#include "engine/sound_settings.h"
#include "engine/voice.h"

namespace rdl {

class OutputWriter;

// Which renderer fills a buffer: the fast one, or the per-frame reference it must equal.
enum class RenderPath { Fast, Reference };

// One pattern cell's four bytes in tracker notation: "C-2 01 A0F", "--- .. ..." when empty (a
// period off the table is named by its nearest note).
std::string CellNotation(const uint8_t* cell);

// The MOD engine is the song kind for MOD files (engine/song.h).
class Engine final : public Song {
public:
    Engine();  // EngineInit
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Lifecycle.
    void SetDeviceStarter(DeviceStarter starter) override;
    void SetDeviceStopper(DeviceStopper stopper) override;
    bool EngineOpen(int32_t rate, int32_t bits, int32_t channels) override;
    void EngineClose() override;
    bool IsOpen() const override { return m_open.load(std::memory_order_acquire); }

    // Module and queries.
    bool LoadModule(const std::string& path) override;
    // Loads from bytes already in memory (the same rules as a file of that content).
    bool LoadModuleFromMemory(const uint8_t* bytes, size_t size);
    void UnloadModule() override;
    int32_t Status() const override { return m_status.load(std::memory_order_acquire); }
    // Why the last load failed ("not a regular file", "not a MOD file (XM module)"); empty after
    // a load that succeeded.
    std::string LoadError() const override;
    std::string ModuleDescription() const override;
    void SetModuleDescription(const std::string& text) override;  // at most 20 characters kept
    std::string GetModuleTitle() const override;
    std::string GetSampleName(int i) const override;
    int32_t GetChannelCount() const override;
    int32_t GetPatternCount() const override;
    int32_t GetSampleCount() const override;  // samples present
    bool IsPlaying() const override;
    bool SampleIsSounding(int i) const override;
    bool SampleIsAudible(int i) const override;
    bool SampleHasData(int i) const override;
    void ToggleSampleMute(int i) override;

    // Transport.
    void Play() override;
    void Stop() override;
    void TogglePause() override;
    bool IsPaused() const override { return m_paused.load(std::memory_order_acquire); }
    void Cue() override;
    void Review() override;
    int32_t GetRow() const override;
    int32_t GetPosition() const override;
    int32_t GetSongLength() const override;

    // Settings. The record (sound_settings.cpp) sets every option of the engine's that differs,
    // in the order the player loads them; the mixing thread takes each at its next buffer. The
    // format, volume and tone levels are the output stage's, the muted samples the song's: the
    // engine leaves them. The setters below set one option each.
    void ApplySettings(const SoundSettings& settings) override;
    SoundSettings Settings() const override;
    void SetMixRate(int32_t rate);
    int32_t MixRate() const override { return m_mixRate.load(std::memory_order_relaxed); }
    void SetReferenceRate(int32_t rate);
    int32_t ReferenceRate() const { return m_referenceRate.load(std::memory_order_relaxed); }
    void SetTempoPercent(int32_t percent);
    int32_t TempoPercent() const { return m_tempoPercent.load(std::memory_order_relaxed); }
    void SetSwapChannels(bool swap);
    bool SwapChannels() const { return m_swapChannels.load(std::memory_order_relaxed); }
    void SetNonlinear(bool enabled);
    bool Nonlinear() const { return m_nonlinear.load(std::memory_order_relaxed); }
    void SetChannelPan(int ch, int32_t code) override;  // 0 Mute, 1 Left, 2 Middle, 3 Right, 4 Wide
    int32_t ChannelPan(int ch) const override;
    void SetNtsc(bool ntsc);
    bool Ntsc() const { return m_ntsc.load(std::memory_order_relaxed) != 0; }
    // Accurate playback: the format's reference tracker's rules instead of the classic ones,
    // from the next row on (and for every module loaded later).
    void SetAccurate(bool accurate);
    bool Accurate() const { return m_accurate.load(std::memory_order_relaxed); }
    // How accurate playback reads the module: the tracker's rule set and the ticks, chosen or
    // (Auto) as guessed when it was loaded; from the next row on.
    void SetTrackerChoice(TrackerChoice choice);
    TrackerChoice GetTrackerChoice() const {
        return static_cast<TrackerChoice>(m_trackerChoice.load(std::memory_order_relaxed));
    }
    void SetTimingChoice(TimingChoice choice);
    TimingChoice GetTimingChoice() const {
        return static_cast<TimingChoice>(m_timingChoice.load(std::memory_order_relaxed));
    }
    TrackerFamily DetectedTracker() const {
        return static_cast<TrackerFamily>(m_detectedTracker.load(std::memory_order_relaxed));
    }
    TickTiming DetectedTiming() const {
        return static_cast<TickTiming>(m_detectedTiming.load(std::memory_order_relaxed));
    }
    // What accurate playback follows for the module loaded: the choice, or the guess.
    TrackerFamily PlayedTracker() const { return Resolve(GetTrackerChoice(), DetectedTracker()); }
    TickTiming PlayedTiming() const { return Resolve(GetTimingChoice(), DetectedTiming()); }
    Reading HowPlayed() const override;
    void SetEchoVolume(int32_t setting);  // 0..100
    void SetEchoDelay(int32_t setting);   // 0..100
    int32_t GetEchoVolume() const;
    int32_t GetEchoDelay() const;
    void SetPhasedAudio(int32_t mode, bool enabled);  // mode 0 Headphones, 1 Speakers
    bool PhasedAudio() const { return m_postMix.phase.enabled.load(std::memory_order_relaxed); }
    int32_t PhaseMode() const { return m_postMix.phase.mode.load(std::memory_order_relaxed); }
    void SetDeviceRate(int32_t rate) override;  // the audio device's frames per second
    int32_t DeviceRate() const { return m_deviceRate.load(std::memory_order_relaxed); }
    // How a sample is read between its bytes (an Interpolation value; others read as None), and
    // the stereo separation in percent (0 mono .. 100 as mixed); both apply from the next buffer.
    void SetInterpolation(int32_t mode);
    int32_t Interpolation() const { return m_interpolation.load(std::memory_order_relaxed); }
    void SetSeparation(int32_t percent);  // limited to 0..100
    int32_t Separation() const { return m_separation.load(std::memory_order_relaxed); }

    // Mixing thread: mixes frames into the writer's buffer until it is full.
    void Render(OutputWriter& writer);
    // The same, one frame at a time exactly as the algorithm is written; the fast path must give
    // the same bytes (tests compare them).
    void RenderReference(OutputWriter& writer);
    // Mixing thread: fills one buffer [begin, end) through the writer, the way every buffer is
    // filled: the copies of the last frame still owed from the buffer before, then Render until
    // the buffer is full. Render may return early and is called again; after 1000 calls in a row
    // that write nothing the rest is left unwritten and the result is false (true when full).
    bool FillBuffer(OutputWriter& writer, uint8_t* begin, uint8_t* end, RenderPath path);
    bool FillBuffer(OutputWriter& writer, uint8_t* begin, uint8_t* end) override {
        return FillBuffer(writer, begin, end, RenderPath::Fast);
    }

    // Oscilloscope capture of channel ch (0..7), read by the wave display.
    ChannelScope& Scope(int ch) override;

    // The pattern view (pattern_view.cpp): the order list's patterns, 64 rows each, and their
    // cells in tracker notation.
    int32_t PatternAt(int32_t position) const override;
    int32_t PatternRowCount(int32_t pattern) const override;
    std::string CellText(int32_t pattern, int32_t row, int32_t channel) const override;
    // Channels silenced by the listener: a muted channel mixes as a channel panned to Mute (it
    // still moves on and feeds its scope), from the next buffer. Every load starts all heard.
    void SetChannelMuted(int32_t channel, bool muted) override;
    bool ChannelMuted(int32_t channel) const override;

    // The analyser hand-off: the per-frame values ((A + B) >> 9, 0 in silence) in frame order,
    // one call per span of frames. It runs on the mixing thread inside Render, with the engine's
    // lock held: it must not call back into the engine.
    using AnalyserTap = void (*)(void* context, const int8_t* values, int count, int32_t referenceRate);
    void SetAnalyserTap(AnalyserTap tap, void* context);

    // The duration scan: runs the sequencer alone (the same ProcessTick, no mixing) from the start
    // of the loaded song until it ends or `maxFrames` mixed frames have passed, and returns the
    // mixed frames the song lasts at the current rates (divide by MixRate for seconds). The module
    // is left stopped at the start of its song, as before; -1 without a module.
    int64_t ScanSongFrames(int64_t maxFrames) override;

    // Subsongs (subsongs.cpp). The first song is the one play from the start reaches; when it
    // ends (by the rule of the mode in use) the next starts at the first order position no song
    // before it played, and so on. In accurate mode a song also ends where it would reach a row
    // an earlier song played, as the tracker's players list them; classic songs end only past the
    // order list. Each length is that of a fresh start (no jump taken yet), without repeats.
    std::vector<SubsongInfo> ScanSubsongs(int64_t maxFrames) override;
    bool SelectSubsong(int32_t index) override;
    int32_t CurrentSubsong() const override { return m_subsong.load(std::memory_order_relaxed); }
    // How often the song plays again after its end, going on where the tracker would loop
    // (-1 forever); the duration scan and seeking count the repeats. A count is taken at the next
    // start, forever at once.
    void SetSongRepeats(int32_t repeats);
    int32_t SongRepeats() const { return m_songRepeats.load(std::memory_order_relaxed); }

    // Read-only views for tests and traces (mixing thread or a stopped engine only).
    const PlayerState& Player() const { return m_player; }
    const ChannelState& Channel(int ch) const { return m_channels[ch & 7]; }
    const Voice& ChannelVoice(int ch) const { return m_voices[ch & 7]; }
    const ModuleData& Module() const { return m_module; }
    int32_t TickLength() const { return m_tickLength; }
    int32_t PitchNumerator(int finetune) const { return m_pitchNumerator[finetune & 15]; }
    int32_t Expander(int index) const { return SharedNonlinearTables().expander[std::clamp(index, -32768, 32767)]; }
    int32_t Compressor(int index) const { return SharedNonlinearTables().compressor[std::clamp(index, -32768, 32767)]; }
    // Runs one tick of the song the way Render would at a tick boundary, without mixing; false
    // when the song is not playing (tests and traces step with it).
    bool AdvanceTickOnly();
    // Called on the mixing thread after every tick that Render runs (traces, tests), with the
    // lock held: it may read the views above but must not call the locking operations.
    using TickObserver = std::function<void(const Engine&)>;
    void SetTickObserver(TickObserver observer);

    // Seeking by time (seek.cpp). Frames count mixed frames from the start of the song at the
    // current rates (MixRate per second). The song is brought to the start of the tick at or
    // before the target as playing from its start would have left it: the song's flow runs
    // without mixing and every sample position moves on arithmetically; the echo starts empty.
    // SeekTo acts at once (main thread; no fade) and returns the frame where the song now
    // stands, or -1 when no song is playing. A song that ends before the target is left ended.
    int64_t SeekTo(int64_t frames) override;
    // A seek for the mixing thread to make at the start of its next buffer, between a short
    // fade out and in; a later request replaces one not yet made.
    void RequestSeek(int64_t frames) override;
    // The same relative to where the song stands (or to a request still waiting); the sum
    // saturates, so a huge step back lands at the start and one on at the song's end.
    void RequestSeekBy(int64_t frames) override;
    bool SeekPending() const { return m_seekRequest.load(std::memory_order_acquire) >= 0; }
    // The frame a waiting request asks for, or -1.
    int64_t SeekRequest() const { return m_seekRequest.load(std::memory_order_acquire); }
    // Mixed frames from the start of the song to the start of the tick being played (any thread).
    int64_t SongFrame() const override { return m_songFrame.load(std::memory_order_relaxed); }

private:
    // Loader (loader.cpp).
    bool LoadImage(std::unique_ptr<uint8_t[]> image, int32_t size, int64_t fileSize);
    void SetLoadError(const std::string& reason);
    void UnloadLocked();
    void SetDescriptionLocked(const std::string& text);

    // Sequencer (sequencer.cpp).
    void ResetSong();
    void ProcessTick();
    void ApplySpeedAndTempo();
    void EnterPosition();
    void ComputeTickLength();
    void RecordJump(int channel, int32_t parameter);
    void RecordBreak(int32_t parameter);
    void RecordSpeed(int32_t parameter);
    void SetPhasedAudioLocked(int32_t mode, bool enabled);
    // At the song's end: true when a repeat is left, which is then used up.
    bool TakeRepeat();
    void SeedPlayedRows();
    void ForgetSubsongs();  // a module loaded or gone: its first song, none scanned

    // The duration scan from the start of the chosen subsong, without mixing; the song is left
    // stopped at its start. Optionally fresh (no jump taken yet, no repeat) and reporting the
    // positions and rows it played.
    struct ScanMarks {
        uint64_t rows[kOrderEntries] = {};  // accurate mode: the rows played, as playedRows
        bool positions[kOrderEntries] = {};
    };
    int64_t ScanLocked(int64_t maxFrames, bool fresh, ScanMarks* marks);

    // Accurate playback (accurate_effects.cpp).
    void SwitchMode(bool accurate);
    void AccurateProcessTick();
    bool AccurateLoopCounting() const;
    const TrackerRules& AccurateRules() const { return RulesOf(static_cast<TrackerFamily>(m_player.family)); }
    void AccurateMarkPlayed(int32_t position, int32_t row);
    bool AccurateSongRepeats(int32_t position, int32_t row) const;
    void AccurateRow(int c);
    void AccurateExtended(int c, int32_t sub, int32_t y);
    void AccurateTick(int c, int32_t tick);
    void AccurateSelectSample(int c, SampleInfo* sample, int32_t number);
    void AccurateRestart(int c, int32_t offset);
    void AccurateTrigger(int c, int32_t period, int32_t offset);
    void AccurateFrequency(ChannelState& ch, int32_t period);
    void InvertLoopStep(ChannelState& ch);
    void AccurateTookOver(int c);
    void RestoreInvertedLoops();

    // Notes and effects (effects.cpp).
    void RowProcessing(int c);
    void ExtendedEffect(int c, int32_t sub, int32_t y);
    void TickProcessing(int c);
    void RecomputeSteps();
    void TellVoice(int c);  // the channel's sample, pending sample and volume
    void SilenceChannel(int c);  // no sample, no note, no running effect: its voice silent
    void SetFrequency(ChannelState& ch, int32_t period);
    void BuildStepTable();

    // Renderer (render.cpp, render_reference.cpp).
    // The settings one Render call works with, read once at its start.
    struct RenderLatch {
        bool nonlinear = false;
        bool swap = false;
        bool echo = false;
        bool phase = false;
        int32_t mixRate = 0;
        int32_t reference = 0;
        int32_t deviceRate = 0;
        int32_t echoVolume = 0;
        int32_t echoDelay = 0;
        int32_t pan[kMaxChannels] = {};
        int32_t interpolation = 0;  // an Interpolation value
        int32_t separation = 100;   // percent
        bool wide = false;          // the AVX2 loops may be used
    };
    void LatchSettings(RenderLatch& latch) const;
    bool SongIsAudible() const;
    bool RunDueTick();
    void MixOneFrame(Voice& v, bool nonlinear, int32_t reference, int32_t* target, int32_t interpolation = 0);
    // Turns voice c's event bits into the scope's and the sample list's states, and clears them.
    void ReadVoiceEvents(int c) {
        if (m_voices[c].events != 0) {
            ApplyVoiceEvents(c);
        }
    }
    void ApplyVoiceEvents(int c);
    void CaptureChannel(int c);
    void CaptureStep(int32_t deviceRate);
    int ScheduleCaptures(int32_t frames, int32_t deviceRate, int32_t* captureFrames);
    void MixChannelSpan(int c, int32_t frames, const RenderLatch& latch, int32_t* accumulator, bool fresh,
                        const int32_t* captureFrames, int captureCount);
    // The captures of one channel over a span, taken from its values as the span is mixed.
    struct SpanCaptures {
        const int32_t* frames = nullptr;  // capture frames in the span, ascending
        int count = 0;
        int next = 0;                     // the first not yet taken
        const int32_t* values = nullptr;  // the channel's value at each frame of the span
        int32_t before = 0;               // its value before the span
    };
    // With `store`, the accumulator's frames are written rather than added to (what they held
    // does not matter).
    void MixSegment(int c, int32_t frames, const RenderLatch& latch, int32_t* accumulator,
                    SpanCaptures* captures = nullptr, bool store = false);
    void CaptureUpTo(int c, SpanCaptures& captures, int32_t upTo);
    void FinishStretch(int c, Voice& v, int32_t end, SpanCaptures* captures, int32_t done);
    void MixSlowStep(Voice& v, int32_t frames, int32_t* accumulator, const RenderLatch& latch, int32_t volume,
                     bool store = false);
    template <bool Nonlinear>
    void MixRun(Voice& v, int32_t frames, int32_t* accumulator, int32_t reference, int32_t volume);
    template <bool Nonlinear>
    void MixHeld(Voice& v, int32_t frames, int32_t* accumulator, int32_t reference, int32_t volume);
    // A run of an interpolating mode (render_interp.cpp): no wrap within these frames.
    void MixInterpolated(Voice& v, int32_t frames, int32_t* accumulator, const RenderLatch& latch, int32_t volume);
    void FinishFrames(const RenderLatch& latch, int32_t frames, int32_t* const* accumulators, int32_t* outA,
                      int32_t* outB, int8_t* analyser, bool sidesOnly);
    void FinishFrame(const RenderLatch& latch, int32_t& a, int32_t& b);
    void SilenceRest(OutputWriter& writer, const RenderLatch& latch);
    // The captures of a span for the channels the module lacks.
    void CaptureAbsentChannels(int captures);
    // Render and RenderReference in the Amiga models (render_amiga.cpp).
    void RenderAmiga(OutputWriter& writer, const RenderLatch& latch);
    void HandOff(const int8_t* values, int count, int32_t reference);

    mutable std::mutex m_mutex;  // held for each Render call and every rewrite of the song
    DeviceStarter m_deviceStarter;
    DeviceStopper m_deviceStopper;
    TickObserver m_tickObserver;

    ModuleData m_module;
    PlayerState m_player;
    JumpGuards m_jumpGuards;  // the backward jumps taken since the load or the last seek
    ChannelState m_channels[kMaxChannels];
    Voice m_voices[kMaxChannels];  // what the mixer plays, one per channel
    ChannelScope m_scopes[kMaxChannels];
    PostMix m_postMix;  // echo, phase and the nonlinear compressor
    AmigaOutput m_amiga;  // the Amiga models' sides and filters (mixing thread, or under the lock)

    std::atomic<int32_t> m_status{0};
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_sequencerEnabled{false};
    std::atomic<bool> m_paused{false};
    std::atomic<int32_t> m_mixRate{0};
    std::atomic<int32_t> m_referenceRate{0};
    std::atomic<int32_t> m_tempoPercent{100};
    std::atomic<bool> m_swapChannels{false};
    std::atomic<bool> m_nonlinear{false};
    std::atomic<int32_t> m_ntsc{0};
    std::atomic<bool> m_accurate{false};
    std::atomic<int32_t> m_trackerChoice{static_cast<int32_t>(TrackerChoice::Auto)};
    std::atomic<int32_t> m_timingChoice{static_cast<int32_t>(TimingChoice::Auto)};
    std::atomic<int32_t> m_detectedTracker{0};  // a TrackerFamily, set by the load
    std::atomic<int32_t> m_detectedTiming{0};   // a TickTiming, set by the load
    std::atomic<int32_t> m_deviceRate{0};
    std::atomic<int32_t> m_sampleCount{0};
    std::atomic<int32_t> m_interpolation{0};
    std::atomic<int32_t> m_separation{100};
    std::atomic<uint32_t> m_channelMutes{0};  // bit c: channel c silenced

    int32_t m_tickCounter = 0;  // frames mixed since the last tick
    int32_t m_tickLength = 0;   // frames per tick
    struct TickLengthMemo {
        int32_t tempo = 0;  // never a tempo in use: the first tick computes its length
        int32_t percent = 0;
        int32_t reference = 0;
        int32_t length = 0;
    };
    TickLengthMemo m_tickLengthMemo;  // the last tick length computed and what it came from
    int32_t m_captureCounter = 0;
    int32_t m_pitchNumerator[16] = {};
    int32_t m_heldValues[kRenderSpan + 16] = {};  // one channel's values over a span (mixer scratch)
    std::unique_ptr<int32_t[]> m_volumeTable;     // [volume 0..64][byte + 128]: byte * volume
    std::unique_ptr<uint8_t[]> m_uninverted;      // EFx: the image as loaded, once a loop byte is inverted
    int32_t m_uninvertedSize = 0;                 // its bytes

    mutable std::mutex m_descriptionMutex;
    char m_description[21] = {};
    std::string m_loadError;  // guarded by m_descriptionMutex

    std::atomic<AnalyserTap> m_analyserTap{nullptr};
    std::atomic<void*> m_analyserContext{nullptr};

    // Seeking (seek.cpp).
    int64_t SeekLocked(int64_t target);
    void KeepSongStart();  // after a load: the tick length to start from, no jump taken
    void AdvanceVoice(Voice& v, int32_t frames, int32_t reference, bool stepLast);
    bool FillBufferAcrossSeek(OutputWriter& writer, uint8_t* begin, uint8_t* end, RenderPath path);
    int32_t m_firstTickLength = 0;  // the tick length in force when the song was loaded
    std::atomic<int64_t> m_seekRequest{-1};
    std::atomic<int64_t> m_songFrame{0};
    bool m_fillingAcrossSeek = false;  // mixing thread only

    // Subsongs (subsongs.cpp); guarded by m_mutex.
    struct SubsongEntry {
        SubsongInfo info;
        std::vector<uint64_t> seedRows;  // the rows earlier songs played: reaching one ends this one
    };
    std::vector<SubsongEntry> m_subsongs;  // as last scanned
    bool m_subsongsAccurate = false;       // the mode they were scanned in
    bool m_subsongsScanned = false;
    int32_t m_subsongStart = 0;               // the chosen song's order position
    uint64_t m_seedRows[kOrderEntries] = {};  // its seed, put into playedRows at each start
    std::atomic<int32_t> m_subsong{0};
    std::atomic<int32_t> m_songRepeats{0};
    int32_t m_repeatsLeft = 0;  // this play's; set at each start
    bool m_scanOnce = false;    // a scan of the song without its repeats is running
};

}  // namespace rdl
