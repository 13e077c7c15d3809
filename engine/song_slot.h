// The song the program holds: the MOD engine, and once a file needs it, a song played through
// libopenmpt. A load picks the kind (the own engine for every file it reads as a MOD, the
// library for the rest) and every call goes to the one loaded, so no caller asks which it is.
// The options, the device and the analyser reach both, so a switch keeps them.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/openmpt_song.h"
#include "engine/song.h"

namespace rdl {

class SongSlot final : public Song {
public:
    SongSlot();
    ~SongSlot() override;

    // The MOD engine, always present (tests and traces look into it).
    Engine& ModEngine() { return m_engine; }

    void SetDeviceStarter(DeviceStarter starter) override { m_engine.SetDeviceStarter(std::move(starter)); }
    void SetDeviceStopper(DeviceStopper stopper) override { m_engine.SetDeviceStopper(std::move(stopper)); }
    bool EngineOpen(int32_t rate, int32_t bits, int32_t channels) override;
    void EngineClose() override;
    bool IsOpen() const override { return m_engine.IsOpen(); }
    void SetDeviceRate(int32_t rate) override;

    void ApplySettings(const SoundSettings& settings) override;
    SoundSettings Settings() const override { return Active().Settings(); }

    bool LoadModule(const std::string& path) override;
    void UnloadModule() override;
    int32_t Status() const override { return Active().Status(); }
    std::string LoadError() const override;

    std::string GetModuleTitle() const override { return Active().GetModuleTitle(); }
    std::string ModuleDescription() const override { return Active().ModuleDescription(); }
    void SetModuleDescription(const std::string& text) override { Active().SetModuleDescription(text); }
    std::string ModuleMetadata(const char* key) const override { return Active().ModuleMetadata(key); }
    Reading HowPlayed() const override { return Active().HowPlayed(); }

    int32_t GetRow() const override { return Active().GetRow(); }
    int32_t GetPosition() const override { return Active().GetPosition(); }
    int32_t GetSongLength() const override { return Active().GetSongLength(); }
    int32_t GetChannelCount() const override { return Active().GetChannelCount(); }
    int32_t GetPatternCount() const override { return Active().GetPatternCount(); }

    int32_t GetSampleCount() const override { return Active().GetSampleCount(); }
    std::string GetSampleName(int i) const override { return Active().GetSampleName(i); }
    bool SampleIsSounding(int i) const override { return Active().SampleIsSounding(i); }
    bool SampleIsAudible(int i) const override { return Active().SampleIsAudible(i); }
    bool SampleHasData(int i) const override { return Active().SampleHasData(i); }
    void ToggleSampleMute(int i) override { Active().ToggleSampleMute(i); }

    int32_t ChannelPan(int ch) const override { return Active().ChannelPan(ch); }
    void SetChannelPan(int ch, int32_t code) override;
    ChannelScope& Scope(int ch) override { return Active().Scope(ch); }

    void Play() override { Active().Play(); }
    void Stop() override { Active().Stop(); }
    void TogglePause() override { Active().TogglePause(); }
    bool IsPaused() const override { return Active().IsPaused(); }
    bool IsPlaying() const override { return Active().IsPlaying(); }
    void Cue() override { Active().Cue(); }
    void Review() override { Active().Review(); }

    bool FillBuffer(OutputWriter& writer, uint8_t* begin, uint8_t* end) override {
        return Active().FillBuffer(writer, begin, end);
    }

    int32_t MixRate() const override { return Active().MixRate(); }
    int64_t ScanSongFrames(int64_t maxFrames) override { return Active().ScanSongFrames(maxFrames); }
    int64_t SeekTo(int64_t frames) override { return Active().SeekTo(frames); }
    void RequestSeek(int64_t frames) override { Active().RequestSeek(frames); }
    void RequestSeekBy(int64_t frames) override { Active().RequestSeekBy(frames); }
    int64_t SongFrame() const override { return Active().SongFrame(); }

    std::vector<SubsongInfo> ScanSubsongs(int64_t maxFrames) override { return Active().ScanSubsongs(maxFrames); }
    bool SelectSubsong(int32_t index) override { return Active().SelectSubsong(index); }
    int32_t CurrentSubsong() const override { return Active().CurrentSubsong(); }

    int32_t PatternAt(int32_t position) const override { return Active().PatternAt(position); }
    int32_t PatternRowCount(int32_t pattern) const override { return Active().PatternRowCount(pattern); }
    std::string CellText(int32_t pattern, int32_t row, int32_t channel) const override {
        return Active().CellText(pattern, row, channel);
    }

    void SetChannelMuted(int32_t channel, bool muted) override { Active().SetChannelMuted(channel, muted); }
    bool ChannelMuted(int32_t channel) const override { return Active().ChannelMuted(channel); }
    int32_t ChannelLevel(int32_t channel) const override { return Active().ChannelLevel(channel); }

    // The analyser hand-off of either kind (engine.h).
    void SetAnalyserTap(Engine::AnalyserTap tap, void* context);
    // Called on the mixing thread in the buffer where the song ends (the offline render keeps
    // that buffer as its last).
    void SetEndObserver(std::function<void()> observer);

private:
    Song& Active() const { return *m_active.load(std::memory_order_acquire); }
    OpenMptSong& Other();  // made on first need

    Engine m_engine;
    std::unique_ptr<OpenMptSong> m_other;
    std::atomic<Song*> m_active;
    SoundSettings m_settings;  // the last options applied, for a song kind made later
    bool m_settingsApplied = false;
    int32_t m_openFormat[3] = {0, 0, 0};
    Engine::AnalyserTap m_tap = nullptr;
    void* m_tapContext = nullptr;
    std::function<void()> m_endObserver;
    std::string m_loadError;  // when both kinds refused the file
};

}  // namespace rdl
