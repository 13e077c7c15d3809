// The player core, without widgets: the transport, the song advance and HoldNext, the rules from
// the sliders to the engine and the output, the effect presets and the opening of the output.
// The play list reaches it as its host, the mixing thread as its notification target; the main
// window shows what it is told through PlayerView. A menu item, a key, a media key or a file
// handed over by a second start all arrive at the same calls here.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <string>

#include "audio/audio_output.h"
#include "audio/render_options.h"
#include "engine/song.h"
#include "engine/subsong_name.h"
#include "playlist/playlist.h"

namespace rdl {

class SpectrumAnalysis;

// Start-up options from the command line.
struct LaunchOptions {
    int32_t dynamicPriority = 0;  // DYN
    bool skipSetup = false;       // OK: the output format comes from the profile
    bool startMinimized = false;  // MIN
    bool quitAtEnd = false;       // Q: end when the play list has no further module
    bool newInstance = false;     // NEW: a player of its own even when one runs already
};

// The output format chosen at start.
struct SetupFormat {
    int32_t rate = 22050;
    int32_t bits = 16;
    int32_t channels = 2;
};

enum Transport : int32_t { ModeNoSong = 0, ModeStopped = 1, ModePaused = 2, ModePlaying = 3 };

// Effect presets.
enum Effect : int32_t {
    EffectNormal = 0,
    EffectCave,
    EffectHall,
    EffectStadium,
    EffectTannoy,
    EffectTelephone,
    EffectCustom
};

// Slider ids of template 3011 (each value text is the id + 1).
enum SliderId : int {
    VolumeSlider = 3024,
    QualitySlider = 3026,
    SpeedSlider = 3028,
    TempoSlider = 3030,
    EchoVolumeSlider = 3032,
    EchoDelaySlider = 3034
};

// The values the player keeps for its controls and options.
struct PlayerControls {
    int32_t speedFactor = 100;   // 200 minus the speed percentage shown
    int32_t echoVolume = 0;      // 0..100
    int32_t echoDelay = 0;       // 0..100
    int32_t qualityPercent = 0;  // 5..100 once set from the slider
    int32_t currentEffect = 0;   // Effect
    int32_t phaseMode = 0;       // 0 headphones, 1 speakers
    bool autoRepeat = false, autoPlay = false, randomSelect = false;
    bool phasedAudio = false, swapChannels = false, nonlinearEnabled = false;
};

// The options stored as one flag string in the profile, in the player's terms.
struct StoredOptions {
    bool autoPlay = false, autoRepeat = false, randomSelect = false, phasedAudio = false;
    bool swapChannels = false, ntsc = false, nonlinear = false;
};

// What the player tells its window, always on the main thread. The window draws; it decides
// nothing about playing.
class PlayerView {
public:
    virtual ~PlayerView() = default;
    // The transport changed: the enabled buttons and items (and the play list's header).
    virtual void ShowTransport(int32_t mode) = 0;
    // The song advance: a file starts to load, it loaded, or it could not be loaded (the window
    // tells the user, which may run a nested event loop). SongChanged follows every attempt.
    virtual void ShowLoading(const std::string& file) = 0;
    virtual void ShowSong(const std::string& file, const std::string& title, int32_t channels) = 0;
    virtual void ShowLoadError(const std::string& file, const std::string& reason) = 0;
    virtual void SongChanged() = 0;
    // One notification: the song place first, then (unless the program is ending) the rest.
    virtual void ShowPlace(int32_t row, int32_t position, int32_t length) = 0;
    virtual void Notified() = 0;
    // Whether something shown needs every notification even while the song place stands still
    // (an open scope or analyser); otherwise a playing song is notified when its place changes.
    virtual bool WantsEveryNotification() const { return true; }
    // A slider's thumb (0 top .. 100 bottom) and the percentage shown beside it.
    virtual void ShowSlider(int sliderId, int position, int32_t value) = 0;
    // The tick of one effect preset's item (EffectCustom has none).
    virtual void ShowEffect(int32_t effect, bool on) = 0;
    // A device feature of the effect presets (0 Treble, 1 Bass, 2 Reverb), level 0..100: whether
    // the device offers it and took the level.
    virtual bool SetDeviceFeature(int feature, int level) = 0;
    // The program is to end: the window ends the message loop.
    virtual void QuitRequested() = 0;
};

// The song's time as the windows show it, "m:ss / m:ss" (minutes run on past 59); "-:--" for a
// length that is not known.
std::string SongTimeText(int64_t elapsedMs, int64_t lengthMs);

// Lives on the main thread and is called there, except PlayerNotify (the mixing thread).
class Player : public QObject, public PlayListHost, public NotifyTarget {
    Q_OBJECT

public:
    // The parts outlive the player. The analysis, when given, follows the buffer size.
    Player(Song& engine, AudioOutput& audio, PlayList& list, SpectrumAnalysis* analysis = nullptr);
    ~Player() override;

    // The window that shows the player; null: nothing is shown.
    void SetView(PlayerView* view);
    void SetQuitAtEnd(bool quit) { m_quitAtEnd = quit; }

    // The output: the format and buffer divisor are kept even when the device fails to open;
    // OutputFailure then says what failed, with the device's reason on a second line.
    bool OpenOutput(const SetupFormat& format, int32_t bufferDivisor, bool dynamicPriority);
    std::string OutputFailure() const;
    const SetupFormat& Format() const { return m_format; }
    int32_t BufferDivisor() const { return m_bufferDivisor; }
    // After the output opened and the settings were read: the first module, when there is one.
    void StartList();
    // The mixing thread's notifications start reaching the player.
    void StartNotifications();
    // The view may want notifications differently (a tool window opened or closed).
    void ViewChanged();

    // Transport commands.
    void Play() { SetTransport(ModePlaying); }
    void Stop() { SetTransport(ModeStopped); }
    void Pause() { SetTransport(ModePaused); }  // pauses, or resumes a paused song
    void Cue();
    void Review();
    // Seeking by time, for the keys and the media-player interface: only while a song plays
    // (or is paused). The mixing thread makes the seek at its next buffer; SeekBy counts from a
    // seek still waiting. False when there is no song to move in.
    bool SeekBy(int64_t milliseconds);
    bool SeekTo(int64_t milliseconds);
    bool CanSeek() const;
    // Where the song stands, in milliseconds from its start (0 without a song).
    int64_t SongTimeMs() const;
    // The loaded song's length in milliseconds, scanned once when it loaded: -1 without a song
    // or for one that does not end within an hour. Every window that shows the length asks here.
    int64_t SongLengthMs() const { return m_songLengthMs; }
    void Next();      // the play list's next entry
    void Previous();  // the play list's previous entry
    // The media-player interface's Next and Previous: the next (previous) entry is loaded at
    // once, whatever Auto Play says, and plays if a song played, stays paused if one was paused
    // and waits stopped otherwise.
    void StepTo(bool forward);
    // The media-player interface's Stop: the song stops and the player waits there (the window's
    // Stop goes on to the next entry with Auto Play).
    void StopAndWait();
    void VolumeUp();
    void VolumeDown();
    void SetTransport(int32_t mode);
    // Files were added by the user (Open, a drop): loads the next one unless a song plays.
    void FilesAdded();

    // Sliders: SetSlider takes the value (volume halved, speed and tempo minus 50, else percent)
    // and moves the thumb; MoveSlider takes a thumb position the user chose (0 top .. 100 bottom).
    void SetSlider(int sliderId, int value);
    void MoveSlider(int sliderId, int position);
    int32_t Volume() const;  // 0..200
    int32_t TempoPercent() const;
    int32_t EchoVolume() const;
    int32_t EchoDelay() const;

    // Effects, pans and options.
    void SelectEffect(int32_t effect);
    int32_t ChannelPan(int channel) const;
    bool SetChannelPan(int channel, int32_t code);  // false: out of range or unchanged
    void SelectPhase(int32_t mode);
    void ApplyPhase();
    void ToggleNonlinear();
    void ToggleSwapChannels();
    void ToggleAutoPlay();
    void ToggleAutoRepeat() {
        m_controls.autoRepeat = !m_controls.autoRepeat;
        Change([](SoundSettings&) {});  // one entry repeating: the song itself repeats
    }
    void ToggleRandomSelect() { m_controls.randomSelect = !m_controls.randomSelect; }
    void ToggleNtsc();
    bool Ntsc() const;
    void ToggleAccurate();
    bool Accurate() const;
    void SetAccurate(bool accurate);
    // How accurate playback reads the module: the choices, and the loaded
    // song's reading (empty without a song).
    void SetTrackerChoice(TrackerChoice choice);
    TrackerChoice GetTrackerChoice() const;
    void SetTimingChoice(TimingChoice choice);
    TimingChoice GetTimingChoice() const;
    Song::Reading HowPlayed() const;
    // Reading between sample bytes (0 None .. 3 Sinc) and the stereo separation (0..100 %).
    void SetInterpolation(int32_t mode);
    int32_t Interpolation() const;
    void SetSeparation(int32_t percent);
    int32_t Separation() const;
    // Song Repeats (0..3, -1 forever) and Fade Out at End (the last kFadeAtEndSeconds before the
    // song's end, its repeats counted, as it plays and in an export).
    static constexpr double kFadeAtEndSeconds = 5.0;
    void SetSongRepeats(int32_t repeats);
    int32_t SongRepeats() const { return m_chosenRepeats; }
    void SetFadeAtEnd(bool fade);
    bool FadeAtEnd() const { return m_fadeSeconds > 0.0; }
    void RestoreOptions(const StoredOptions& options);
    const PlayerControls& Controls() const { return m_controls; }

    // Export: the module loaded last (empty when none), and the options that render it as it
    // sounds now (player_export.cpp).
    const std::string& LoadedFile() const { return m_loadedFile; }
    RenderOptions SoundOptions() const;
    // The sound as it is now, in one record: the engine's options as the engine has them, the
    // format, quality, speed and phase mode as the player keeps them, the device's volume and
    // tone levels, and the samples of the loaded song that are muted (player_export.cpp).
    SoundSettings Sound() const;

    // PlayListHost.
    bool AutoRepeat() const override { return m_controls.autoRepeat; }
    bool RandomSelect() const override { return m_controls.randomSelect; }
    int32_t TransportMode() const override { return m_mode; }
    bool HoldNext() const override { return m_holdNext; }
    void ClearHoldNext() override { m_holdNext = false; }
    void SendCommand(int32_t id) override;
    // The song advance: loads the next file of the list, skipping (and removing) the files that
    // do not load.
    void LoadNext() override;

    // NotifyTarget, called on the mixing thread: queues one HandlePlayerNotify unless one is
    // already pending.
    void PlayerNotify() override;
    // The notification's work on the main thread: the shown place and the song advance.
    void HandlePlayerNotify();

    // The program ends: no more song advance (the view is told to end the loop).
    void RequestQuit();
    bool Ending() const { return m_quitting || m_closed; }
    bool Quitting() const { return m_quitting; }
    // Stops the notifications, closes the engine and leaves the play list (runs once).
    void Close();

signals:
    // For listeners beside the view (the desktop's media-player interface), on the main thread:
    // the transport was set; a song loaded (still stopped at its start, before Auto Play starts
    // it); the volume changed (0..200).
    void TransportChanged(int32_t mode);
    void SongLoaded(const std::string& file);
    // A file did not load; emitted before the error box is shown.
    void SongFailed(const std::string& file);
    void VolumeChanged(int32_t volume);

private:
    void ScanLength();  // m_songLengthMs of the song just loaded
    // The repeats changed: the song is scanned again while it rests at its start. A song that
    // plays keeps its count of repeats until it starts again, but for ever holds at once: to or
    // from it, the end is not known any more (a scan would take the song to its start).
    void RepeatsChanged(int32_t before, int32_t now);
    // The output's fade: the last m_fadeSeconds before the song's end, when it has one.
    void UpdateFade();
    // How a song that loaded starts: as Auto Play says, or as the media-player interface asks.
    enum class LoadStart { AutoPlay, Play, Pause, Wait };
    void LoadNextThen(LoadStart start);
    void EffectBecomesCustom() { SelectEffect(EffectCustom); }
    void EffectBecomesNormal();
    bool SetDeviceFeature(int feature, int level);
    PhaseChoice PhaseOfControls() const;
    // Every change of the sound: the record as it is now, edited, handed to the engine (which
    // takes what differs).
    template <typename Edit>
    void Change(Edit edit) {
        SoundSettings sound = Sound();
        edit(sound);
        m_chosenRepeats = sound.songRepeats;
        m_fadeSeconds = sound.fadeSeconds;
        // A list of one entry repeated by Auto Repeat: the song goes on by itself, with no gap
        // for a load of the same file.
        if (m_controls.autoRepeat && m_list.EntryCount() == 1) sound.songRepeats = -1;
        const int32_t repeatsBefore = m_engine.Settings().songRepeats;
        m_engine.ApplySettings(sound);
        SetSubsongCountMode(sound.accurate);  // files added from now on list the songs of this mode
        if (sound.songRepeats != repeatsBefore) RepeatsChanged(repeatsBefore, sound.songRepeats);
        UpdateFade();
    }

    Song& m_engine;  // the song kind that plays
    AudioOutput& m_audio;
    PlayList& m_list;
    SpectrumAnalysis* m_analysis;
    PlayerView* m_view;  // never null
    PlayerControls m_controls;
    SetupFormat m_format;
    int32_t m_bufferDivisor = 32;  // "ratefix"
    int32_t m_mode = ModeNoSong;
    bool m_holdNext = false;
    bool m_loading = false;  // LoadNext runs (its error boxes wait for the user)
    bool m_quitAtEnd = false;
    bool m_quitting = false;
    bool m_closed = false;
    std::atomic<bool> m_notifyPending{false};
    std::string m_loadedFile;
    int32_t m_chosenRepeats = 0;  // Song Repeats as chosen (the engine may repeat forever, above)
    double m_fadeSeconds = 0.0;
    int64_t m_songLengthMs = -1;
    // Resting: while no song plays and nothing the notifications show has changed for a while,
    // the mixing thread stops posting them. The main thread stirs it after each command that
    // may give a notification something to do. The rest is the notifying thread's (atomic only
    // because a test may notify from a second thread).
    void Stir() {
        m_stirred.store(true, std::memory_order_release);
        m_audio.Wake();
    }
    std::atomic<bool> m_stirred{true};
    std::atomic<bool> m_everyNotification{true};
    std::atomic<uint64_t> m_shownState{0};
    std::atomic<int32_t> m_quietNotifications{0};
    // A place that moves faster than a person reads (more buffers a second than about 32, a
    // row on every buffer) is shown on every n-th buffer only, the newest place each time.
    std::atomic<int32_t> m_buffersPerFrame{1};
    std::atomic<int32_t> m_buffersSincePost{0};
};

}  // namespace rdl
