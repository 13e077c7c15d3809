// What the program needs of a song that plays: the mixing thread fills buffers with it, the
// offline render and the export render it, the windows show its place, its samples and its
// scopes. The MOD engine is one kind of song; another kind (other module formats through a
// library) implements the same calls and hands its mixed frames to the same post-mix stage.
//
// Threads as for the engine: the mixing thread calls FillBuffer, IsPaused and Status; everything
// else is the main thread's (the queries marked so may be called from any thread).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine_types.h"
#include "engine/sound_settings.h"

namespace rdl {

class OutputWriter;

class Song {
public:
    virtual ~Song() = default;

    // The device the song plays on: the output is started and stopped through these hooks when
    // the song is opened with a format and closed.
    using DeviceStarter = std::function<bool(int32_t rate, int32_t bits, int32_t channels)>;
    using DeviceStopper = std::function<void()>;
    virtual void SetDeviceStarter(DeviceStarter starter) = 0;
    virtual void SetDeviceStopper(DeviceStopper stopper) = 0;
    virtual bool EngineOpen(int32_t rate, int32_t bits, int32_t channels) = 0;
    virtual void EngineClose() = 0;
    virtual bool IsOpen() const = 0;
    virtual void SetDeviceRate(int32_t rate) = 0;  // the device's frames per second, once it runs

    // Every option that shapes the sound; each is taken from the next buffer.
    virtual void ApplySettings(const SoundSettings& settings) = 0;
    // The options the song keeps, as it has them now (a pan set on the wave display included).
    // The format, quality, speed, volume, tone levels and muted samples are left at their
    // defaults: the caller keeps those (the song keeps only the rates made from them).
    virtual SoundSettings Settings() const = 0;

    // Loading. Status is a SongStatus (any thread); LoadError says why the last load failed.
    virtual bool LoadModule(const std::string& path) = 0;
    virtual void UnloadModule() = 0;
    virtual int32_t Status() const = 0;
    virtual std::string LoadError() const = 0;

    // Title and description (the description is what the output shows, at most 20 characters).
    virtual std::string GetModuleTitle() const = 0;
    virtual std::string ModuleDescription() const = 0;
    virtual void SetModuleDescription(const std::string& text) = 0;

    // The place: order position and row (any thread), the song's length in orders, its channels
    // and patterns.
    virtual int32_t GetRow() const = 0;
    virtual int32_t GetPosition() const = 0;
    virtual int32_t GetSongLength() const = 0;
    virtual int32_t GetChannelCount() const = 0;
    virtual int32_t GetPatternCount() const = 0;

    // Samples 1..31 (a song with instruments shows those): names, whether one sounds now, whether
    // it is heard (not muted), whether it has data; the sample list mutes and unmutes them.
    virtual int32_t GetSampleCount() const = 0;
    virtual std::string GetSampleName(int i) const = 0;
    virtual bool SampleIsSounding(int i) const = 0;
    virtual bool SampleIsAudible(int i) const = 0;
    virtual bool SampleHasData(int i) const = 0;
    virtual void ToggleSampleMute(int i) = 0;

    // The pan of one of the first eight channels (a PanCode), as the wave display sets it.
    virtual int32_t ChannelPan(int ch) const = 0;
    virtual void SetChannelPan(int ch, int32_t code) = 0;
    // The oscilloscope capture of channel ch (0..7). A song that captures nothing returns a
    // capture that stays silent.
    virtual ChannelScope& Scope(int ch) = 0;

    // Transport.
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual void TogglePause() = 0;
    virtual bool IsPaused() const = 0;
    virtual bool IsPlaying() const = 0;
    virtual void Cue() = 0;     // to the next order position
    virtual void Review() = 0;  // to the one before

    // Mixing thread: fills [begin, end) through the writer; false when the song stopped making
    // progress (the rest is left unwritten).
    virtual bool FillBuffer(OutputWriter& writer, uint8_t* begin, uint8_t* end) = 0;

    // Time. Frames are mixed frames from the start of the song, MixRate of them a second.
    virtual int32_t MixRate() const = 0;
    // The duration: the frames the song lasts from its start, at most maxFrames (the song is
    // left stopped at its start); -1 without a song.
    virtual int64_t ScanSongFrames(int64_t maxFrames) = 0;
    // Seeking: at once (returns the frame reached, -1 when nothing plays), or at the mixing
    // thread's next buffer (a later request replaces one not yet made).
    virtual int64_t SeekTo(int64_t frames) = 0;
    virtual void RequestSeek(int64_t frames) = 0;
    virtual void RequestSeekBy(int64_t frames) = 0;
    virtual int64_t SongFrame() const = 0;  // where the song stands (any thread)

    // Subsongs: a module may hold several songs, each reached from an order position of its
    // own that play from the start never leads to. Main thread; a scan as ScanSongFrames costs,
    // so callers ask once per load, not per buffer.
    struct SubsongInfo {
        int32_t startPosition = 0;  // the order position the subsong starts at
        int64_t frames = 0;         // its length in mixed frames at the current rates
    };
    // The songs of the loaded module, the first being the one play from the start reaches;
    // empty without a module. A song kind without subsongs reports one.
    virtual std::vector<SubsongInfo> ScanSubsongs(int64_t maxFrames) {
        const int64_t frames = ScanSongFrames(maxFrames);
        if (frames < 0) return {};
        return {SubsongInfo{0, frames}};
    }
    // Chooses subsong `index` (from 0) for what follows: Play starts it, and the duration scan,
    // seeking and SongFrame count from its start. False for an index the module lacks.
    virtual bool SelectSubsong(int32_t index) { return index == 0; }
    virtual int32_t CurrentSubsong() const { return 0; }

    // The pattern view, as a tracker shows the song: the pattern played at an order position
    // (-1 outside the song), its rows, and one cell in tracker notation ("C-2 01 A0F", "--- .. ..."
    // when empty; empty text outside the pattern). A song kind without patterns shows none.
    virtual int32_t PatternAt(int32_t /*position*/) const { return -1; }
    virtual int32_t PatternRowCount(int32_t /*pattern*/) const { return 0; }
    virtual std::string CellText(int32_t /*pattern*/, int32_t /*row*/, int32_t /*channel*/) const { return {}; }

    // Channels the listener silenced (a pattern window's mute and solo, a stem's render), for
    // every channel of the song, not only the first eight; from the next buffer.
    virtual void SetChannelMuted(int32_t /*channel*/, bool /*muted*/) {}
    virtual bool ChannelMuted(int32_t /*channel*/) const { return false; }
    // A channel's level now, 0..255, where the song measures it itself (any thread); -1 when the
    // level is to be taken from the channel's scope capture.
    virtual int32_t ChannelLevel(int32_t /*channel*/) const { return -1; }

    // What the module says of itself beyond its title, by libopenmpt's metadata keys: "type_long"
    // (the format), "tracker", "artist", "message". Empty where the song kind or module has none.
    virtual std::string ModuleMetadata(const char* /*key*/) const { return {}; }

    // How the file is read: the tracker family and the ticks that accurate playback follows
    // (the choice, else the guess) and what the file suggested, as short names ("amiga",
    // "timer"); empty for a song kind without such a reading. Main thread.
    struct Reading {
        std::string tracker, timing;
        std::string detectedTracker, detectedTiming;
    };
    virtual Reading HowPlayed() const { return {}; }
};

}  // namespace rdl
