// The second kind of song: every module format libopenmpt reads (XM, S3M, IT and the rest),
// played by that library and finished by the same post-mix stage as the MOD engine. The player's
// controls map onto libopenmpt's own where it has them: interpolation onto its filter length,
// Speed and Tempo onto its pitch and tempo factors, separation onto its stereo separation, the
// mutes onto its interactive interface.
//
// Threads as for the engine: a mutex held for each buffer keeps the main thread's calls (which
// all reach into the library) away from a buffer in the making.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/post_mix.h"
#include "engine/song.h"

struct openmpt_module;
struct openmpt_module_ext;
struct openmpt_module_ext_interface_interactive;

namespace rdl {

struct OpenMptLibrary;

class OpenMptSong final : public Song {
public:
    OpenMptSong();
    ~OpenMptSong() override;
    OpenMptSong(const OpenMptSong&) = delete;
    OpenMptSong& operator=(const OpenMptSong&) = delete;

    void SetDeviceStarter(DeviceStarter starter) override;
    void SetDeviceStopper(DeviceStopper stopper) override;
    bool EngineOpen(int32_t rate, int32_t bits, int32_t channels) override;
    void EngineClose() override;
    bool IsOpen() const override { return m_open.load(std::memory_order_acquire); }
    void SetDeviceRate(int32_t rate) override;

    void ApplySettings(const SoundSettings& settings) override;
    SoundSettings Settings() const override;

    bool LoadModule(const std::string& path) override;
    // Loads from bytes in memory (a file's content, unpacked); false with the reason in
    // LoadError when libopenmpt is missing or refuses them.
    bool LoadModuleFromMemory(const uint8_t* bytes, size_t size);
    void UnloadModule() override;
    int32_t Status() const override { return m_status.load(std::memory_order_acquire); }
    std::string LoadError() const override;

    std::string GetModuleTitle() const override;
    std::string ModuleDescription() const override;
    void SetModuleDescription(const std::string& text) override;
    // A metadata value of libopenmpt's ("type_long", "tracker", "artist", "message"...); empty
    // when the module has none.
    std::string ModuleMetadata(const char* key) const override;

    int32_t GetRow() const override { return m_row.load(std::memory_order_relaxed); }
    int32_t GetPosition() const override { return m_position.load(std::memory_order_relaxed); }
    int32_t GetSongLength() const override;
    int32_t GetChannelCount() const override;
    int32_t GetPatternCount() const override;

    int32_t GetSampleCount() const override;
    std::string GetSampleName(int i) const override;
    bool SampleIsSounding(int i) const override;
    bool SampleIsAudible(int i) const override;
    bool SampleHasData(int i) const override;
    void ToggleSampleMute(int i) override;

    int32_t ChannelPan(int ch) const override;
    void SetChannelPan(int ch, int32_t code) override;
    ChannelScope& Scope(int ch) override { return m_scopes[ch & 7]; }

    void Play() override;
    void Stop() override;
    void TogglePause() override;
    bool IsPaused() const override { return m_paused.load(std::memory_order_acquire); }
    bool IsPlaying() const override;
    void Cue() override;
    void Review() override;

    bool FillBuffer(OutputWriter& writer, uint8_t* begin, uint8_t* end) override;

    int32_t MixRate() const override { return m_mixRate.load(std::memory_order_relaxed); }
    int64_t ScanSongFrames(int64_t maxFrames) override;
    int64_t SeekTo(int64_t frames) override;
    void RequestSeek(int64_t frames) override;
    void RequestSeekBy(int64_t frames) override;
    int64_t SongFrame() const override { return m_songFrame.load(std::memory_order_relaxed); }

    std::vector<SubsongInfo> ScanSubsongs(int64_t maxFrames) override;
    bool SelectSubsong(int32_t index) override;
    int32_t CurrentSubsong() const override { return m_subsong.load(std::memory_order_relaxed); }

    int32_t PatternAt(int32_t position) const override;
    int32_t PatternRowCount(int32_t pattern) const override;
    std::string CellText(int32_t pattern, int32_t row, int32_t channel) const override;

    void SetChannelMuted(int32_t channel, bool muted) override;
    bool ChannelMuted(int32_t channel) const override;
    int32_t ChannelLevel(int32_t channel) const override;

    // The analyser hand-off, as the engine's (engine.h): the post-mix values per span.
    using AnalyserTap = void (*)(void* context, const int8_t* values, int count, int32_t referenceRate);
    void SetAnalyserTap(AnalyserTap tap, void* context);
    // Called on the mixing thread, with the song's lock held, where the song ends: the writer
    // stands at the first frame after it (the offline render keeps that buffer as its last).
    void SetEndObserver(std::function<void()> observer);

private:
    static constexpr int kLevelChannels = 64;
    void UnloadLocked();
    void ApplyRenderParamsLocked();
    void RestartLocked();    // to the start of the selected subsong
    void AfterMoveLocked();  // the place and the frame counter from where the library stands
    void SetLoadError(const std::string& reason);
    void MuteChannelLocked(int32_t channel);
    int64_t SeekLocked(int64_t frames);

    const OpenMptLibrary* m_lib = nullptr;
    mutable std::mutex m_mutex;  // held for each buffer and every call into the library
    openmpt_module_ext* m_ext = nullptr;
    openmpt_module* m_module = nullptr;
    openmpt_module_ext_interface_interactive* m_interactive = nullptr;  // null where the library lacks it
    DeviceStarter m_deviceStarter;
    DeviceStopper m_deviceStopper;
    std::function<void()> m_endObserver;

    std::string m_title;
    std::vector<std::string> m_sampleNames;  // instruments where the module has them, else samples
    std::vector<uint8_t> m_sampleMuted;
    std::vector<uint8_t> m_channelMuted;
    int32_t m_channels = 0;
    int32_t m_orders = 0;
    int32_t m_patterns = 0;

    std::atomic<int32_t> m_status{Idle};
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_paused{false};
    std::atomic<int32_t> m_mixRate{0};
    std::atomic<int32_t> m_deviceRate{0};
    std::atomic<int32_t> m_row{0};
    std::atomic<int32_t> m_position{0};
    std::atomic<int32_t> m_subsong{0};
    std::atomic<int64_t> m_songFrame{0};
    std::atomic<int64_t> m_seekRequest{-1};
    std::atomic<int32_t> m_levels[kLevelChannels] = {};

    // The options the song keeps (main thread writes under the mutex).
    SoundSettings m_settings;
    std::atomic<bool> m_nonlinear{false};
    std::atomic<bool> m_swap{false};
    PostMix m_postMix;
    ChannelScope m_scopes[kMaxChannels];  // never captured: the wave display shows levels

    // Frames read from the library and not yet written: it is always asked for whole spans, as
    // its output depends on how a song is cut into reads (the mixing thread's, under the mutex).
    int16_t m_held[2 * 1024] = {};
    int32_t m_heldCount = 0;
    int32_t m_heldNext = 0;

    std::atomic<AnalyserTap> m_analyserTap{nullptr};
    std::atomic<void*> m_analyserContext{nullptr};

    mutable std::mutex m_textMutex;
    std::string m_description;
    std::string m_loadError;
};

}  // namespace rdl
