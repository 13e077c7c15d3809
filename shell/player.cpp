// The player core: transport, song advance, notification, slider rules, effect presets, output.
#include "shell/player.h"

#include <QLoggingCategory>
#include <algorithm>

#include "audio/mixer_features.h"
#include "displays/spectrum.h"
#include "engine/output_rules.h"
#include "engine/song.h"

// The song advance can be traced with QT_LOGGING_RULES="rondelay.shell.info=true".
Q_LOGGING_CATEGORY(lcShell, "rondelay.shell", QtWarningMsg)

namespace rdl {

namespace {

// One effect: tone and reverb levels for the device's own features, with the quality and echo
// values that SelectEffect puts on the sliders when the view refuses those features.
struct Preset {
    int32_t treble, bass;
    int32_t qualityNumerator;  // quality without tone controls: the percent, or this div the rate
    bool qualityByRate;
    int32_t reverb;
    int32_t echoVolume, echoDelay;
};

// Indexed by effect - EffectCave, so the rows must keep the order of the Effect enum. With
// qualityByRate the percentage falls as the device rate rises: 1800000 gives 81 at 22050 Hz and 40
// at 44100 Hz. At 8000 Hz it gives 225, which SetSlider clamps to 100.
constexpr Preset Presets[5] = {
    {30, 80, 100, false, 100, 60, 60},     // EffectCave
    {75, 50, 100, false, 30, 30, 20},      // EffectHall
    {50, 100, 1800000, true, 80, 20, 50},  // EffectStadium
    {50, 100, 600000, true, 80, 50, 50},   // EffectTannoy
    {100, 0, 800000, true, 20, 20, 5},     // EffectTelephone
};

// Shows nothing and offers no device features: the player without a window.
class SilentView : public PlayerView {
public:
    void ShowTransport(int32_t) override {}
    void ShowLoading(const std::string&) override {}
    void ShowSong(const std::string&, const std::string&, int32_t) override {}
    void ShowLoadError(const std::string&, const std::string&) override {}
    void SongChanged() override {}
    void ShowPlace(int32_t, int32_t, int32_t) override {}
    void Notified() override {}
    void ShowSlider(int, int, int32_t) override {}
    void ShowEffect(int32_t, bool) override {}
    // Refusing the feature sends SelectEffect to its quality and echo sliders, so the presets work
    // without a window too.
    bool SetDeviceFeature(int, int) override { return false; }
    void QuitRequested() override {}
};

// Stands in for a null view, so that the player can call m_view without testing it.
PlayerView* Silent() {
    static SilentView view;  // holds no state
    return &view;
}

}  // namespace

Player::Player(Song& engine, AudioOutput& audio, PlayList& list, SpectrumAnalysis* analysis)
    : m_engine(engine), m_audio(audio), m_list(list), m_analysis(analysis), m_view(Silent()) {
    m_list.SetHost(this);
}

void Player::SetView(PlayerView* view) {
    m_view = view != nullptr ? view : Silent();
}

Player::~Player() {
    Close();
}

// m_closed is set first, so a notification still in the queue finds Ending() true and does
// nothing. The notify target goes before the engine closes, and the list loses its host last. The
// destructor calls this again after an explicit Close, which the flag makes harmless.
void Player::Close() {
    if (m_closed) return;
    m_closed = true;
    m_audio.SetNotifyTarget(nullptr);
    m_engine.EngineClose();
    m_list.SetHost(nullptr);
}

void Player::StartNotifications() {
    m_audio.SetNotifyTarget(this);
}

void Player::ViewChanged() {
    // The wish is copied into an atomic because the mixing thread must not call the view. Stir
    // then gets one notification through even if the thread was resting.
    m_everyNotification.store(m_view->WantsEveryNotification(), std::memory_order_relaxed);
    Stir();
}

void Player::RequestQuit() {
    // Set before the view is told, so whatever the view runs from this call already sees Ending()
    // as true.
    m_quitting = true;
    m_view->QuitRequested();
}

// ---- Output ----------------------------------------------------------------------------------

bool Player::OpenOutput(const SetupFormat& format, int32_t bufferDivisor, bool dynamicPriority) {
    m_format = format;
    m_bufferDivisor = bufferDivisor;
    m_audio.SetBufferDivisor(bufferDivisor);
    // Rounds up to the buffers that make about 1/32 second: a divisor of 32 gives 1, 33 or 64
    // gives 2, 128 gives 4. PlayerNotify uses it to space out place changes.
    m_buffersPerFrame.store(std::max(1, (bufferDivisor + 31) / 32), std::memory_order_relaxed);
    m_audio.SetDynamicPriority(dynamicPriority);
    if (!m_engine.EngineOpen(format.rate, format.bits, format.channels)) return false;
    // The device's mixer features cannot change while it runs: found now, every preset asks the
    // same features in every run, whether the mixer window was ever opened or not.
    m_audio.DetectMixerFeatures();
    if (m_analysis != nullptr) m_analysis->ScaleBandTiming(bufferDivisor);
    // The module description also carries the reason for a failed opening, which OutputFailure
    // reads. It is therefore cleared on success only.
    m_engine.SetModuleDescription("");
    return true;
}

std::string Player::OutputFailure() const {
    return m_audio.StartFailure();
}

void Player::StartList() {
    // With an empty list LoadNext is not entered, since finding no name there would end the
    // program when m_quitAtEnd is set.
    if (!m_list.IsEmpty()) LoadNext();
}

// ---- Transport -------------------------------------------------------------------------------

void Player::SetTransport(int32_t mode) {
    if (mode == ModeStopped) {
        m_engine.Stop();
    } else if (mode == ModePlaying) {
        m_engine.Play();
    } else if (mode == ModePaused) {
        if (m_engine.IsPaused()) mode = ModePlaying;
        m_engine.TogglePause();
    }
    m_mode = mode;
    // A song that sounds holds nothing back: a play request now loads its entry at once (the
    // first notification would clear the hold anyway, but a request may come before it).
    if (mode == ModePlaying || mode == ModePaused) m_holdNext = false;
    Stir();
    m_view->ShowTransport(mode);
    emit TransportChanged(mode);
}

void Player::Cue() {
    m_engine.Cue();
    Stir();
}

void Player::Review() {
    m_engine.Review();
    Stir();
}

bool Player::CanSeek() const {
    return m_engine.IsPlaying() && m_engine.MixRate() > 0;
}

namespace {

// Milliseconds as frames at `rate`, saturating: a request from another program may carry any
// 64-bit value.
int64_t FramesOfMilliseconds(int64_t milliseconds, int32_t rate) {
    int64_t product = 0;
    if (__builtin_mul_overflow(milliseconds, int64_t{rate}, &product)) return milliseconds < 0 ? INT64_MIN : INT64_MAX;
    return product / 1000;
}

// The farthest one seek goes: the mixing thread runs the song's flow up to the target, and a
// song that never ends would keep it there for ever. Three hours is beyond any song that ends.
constexpr int64_t kSeekReachMs = int64_t{3} * 3600 * 1000;

}  // namespace

bool Player::SeekBy(int64_t milliseconds) {
    if (!CanSeek()) return false;
    m_engine.RequestSeekBy(
        FramesOfMilliseconds(std::clamp(milliseconds, -kSeekReachMs, kSeekReachMs), m_engine.MixRate()));
    Stir();  // a paused song's seek is made (and shown) by a mixing thread that may be resting
    return true;
}

bool Player::SeekTo(int64_t milliseconds) {
    if (!CanSeek()) return false;
    m_engine.RequestSeek(FramesOfMilliseconds(std::clamp<int64_t>(milliseconds, 0, kSeekReachMs), m_engine.MixRate()));
    Stir();
    return true;
}

int64_t Player::SongTimeMs() const {
    const int32_t rate = m_engine.MixRate();
    // The inverse of the conversion in SeekBy: 66150 frames at 22050 Hz are 3000 ms. The test of
    // the rate also prevents a division by zero.
    return m_engine.IsPlaying() && rate > 0 ? m_engine.SongFrame() * 1000 / rate : 0;
}

std::string SongTimeText(int64_t elapsedMs, int64_t lengthMs) {
    const auto clock = [](int64_t ms) {
        const int64_t seconds = std::max<int64_t>(ms, 0) / 1000;
        const std::string secs = std::to_string(seconds % 60);
        return std::to_string(seconds / 60) + ":" + (secs.size() < 2 ? "0" : "") + secs;
    };
    return clock(elapsedMs) + " / " + (lengthMs < 0 ? std::string("-:--") : clock(lengthMs));
}

void Player::Next() {
    if (m_list.SelectNext()) m_list.PlayCurrent();
}

void Player::Previous() {
    if (m_list.SelectPrevious()) m_list.PlayCurrent();
}

void Player::StepTo(bool forward) {
    if (Ending() || m_loading) return;
    const int32_t before = m_mode;
    if (!(forward ? m_list.SelectNext() : m_list.SelectPrevious())) return;
    // The play request of a held player only clears the hold and marks the chosen entry as the
    // one to load (not the one after it); the load follows at once.
    m_holdNext = true;
    m_list.PlayCurrent();
    LoadNextThen(before == ModePlaying ? LoadStart::Play : before == ModePaused ? LoadStart::Pause : LoadStart::Wait);
}

void Player::StopAndWait() {
    if (m_mode == ModePaused) SetTransport(ModePaused);  // resumes: a paused song is stopped as a playing one
    if (m_mode == ModePlaying) SetTransport(ModeStopped);
    m_holdNext = true;
}

void Player::VolumeUp() {
    const int32_t volume = m_audio.GetVolume();
    if (volume < 100) SetSlider(VolumeSlider, volume / 2 + 1);
}

void Player::VolumeDown() {
    const int32_t volume = m_audio.GetVolume();
    // The volume slider works in halves of the volume, so a step of 1 changes the volume by 2: 50
    // becomes slider value 24, then volume 48. From volume 1 the value is -1, which SetSlider
    // clamps to 0.
    if (volume > 0) SetSlider(VolumeSlider, volume / 2 - 1);
}

void Player::SendCommand(int32_t id) {
    if (id == PlayList::kCommandPlay) {
        Play();
    } else if (id == PlayList::kCommandStop) {
        Stop();
    }
}

void Player::FilesAdded() {
    m_holdNext = false;
    Change([](SoundSettings&) {});  // a second entry: Auto Repeat goes back to the list
    Stir();
    const bool playing = m_engine.Status() == Playing;
    if (!playing || m_mode < ModePaused) LoadNext();
}

// ---- Song advance ----------------------------------------------------------------------------

void Player::ScanLength() {
    // The scan runs the song's flow without mixing and leaves it stopped at its start.
    constexpr int64_t kLongestSeconds = 3600;  // a song that never ends has no length to show
    const int32_t rate = m_engine.MixRate();
    const int64_t frames = rate > 0 ? m_engine.ScanSongFrames(kLongestSeconds * rate) : -1;
    m_songLengthMs = frames > 0 && frames < kLongestSeconds * rate ? frames * 1000 / rate : -1;
}

void Player::RepeatsChanged(int32_t before, int32_t now) {
    if (m_loadedFile.empty() || m_loading) return;
    if (!m_engine.IsPlaying()) {
        ScanLength();
    } else if (before < 0 || now < 0) {
        m_songLengthMs = -1;
    }
}

void Player::UpdateFade() {
    // A song repeated for ever, or one whose end is not known, plays on at full level.
    const bool fades = m_fadeSeconds > 0.0 && m_songLengthMs > 0 && m_engine.Settings().songRepeats >= 0;
    const double end = static_cast<double>(m_songLengthMs) / 1000.0;
    m_audio.SetFadeOut(fades ? std::max(end - m_fadeSeconds, 0.0) : 0.0, fades ? end : 0.0);
}

void Player::LoadNext() {
    LoadNextThen(LoadStart::AutoPlay);
}

void Player::LoadNextThen(LoadStart start) {
    if (Ending() || m_loading) return;
    m_loading = true;
    for (;;) {
        const std::string name = m_list.NextFileToPlay();
        if (name.empty()) {
            qCInfo(lcShell, "play list exhausted");
            m_holdNext = true;
            if (m_quitAtEnd) RequestQuit();
            break;
        }
        m_view->ShowLoading(name);
        SetTransport(ModeStopped);
        m_loadedFile.clear();
        m_songLengthMs = -1;
        if (m_engine.LoadModule(name)) {
            m_loadedFile = name;
            Change([](SoundSettings&) {});  // repeats for the list as it is now (one entry: forever)
            ScanLength();
            UpdateFade();
            m_view->ShowSong(name, m_engine.GetModuleTitle(), m_engine.GetChannelCount());
            emit SongLoaded(name);
            m_holdNext = start == LoadStart::AutoPlay ? !m_controls.autoPlay : start == LoadStart::Wait;
            if (!m_holdNext) SetTransport(ModePlaying);
            if (start == LoadStart::Pause) SetTransport(ModePaused);
            qCInfo(lcShell, "loaded %s", name.c_str());
            m_view->SongChanged();
            break;
        }
        const std::string reason = m_engine.LoadError();
        qCInfo(lcShell, "cannot load %s: %s", name.c_str(), reason.c_str());
        m_list.RemoveFile(name);
        m_holdNext = false;
        emit SongFailed(name);
        m_view->ShowLoadError(name, reason);
        SetTransport(ModeNoSong);
        m_view->SongChanged();
        if (Ending()) break;
    }
    m_loading = false;
    Stir();
}

namespace {

// Notifications that still come once nothing plays: enough for the displays to settle on the
// silence (scopes flat, the analyser's falling levels and peaks gone), about four seconds.
constexpr int32_t kSettlingNotifications = 128;

}  // namespace

void Player::PlayerNotify() {
    // Mixing thread. A song that plays is shown whenever its place changes, and on every
    // notification while the view wants them all; without one, a notification is posted only
    // while what it shows may still change.
    const int32_t status = m_engine.Status();
    const bool paused = m_engine.IsPaused();
    // Packs what a notification shows into one comparable number: status from bit 0, pause in bit
    // 8, row in bits 16 to 31, position in bits 32 to 47. Row 5 of position 2, not paused, is
    // 0x200050000 plus the status. The low 16 bits therefore tell a change of status or pause from
    // a mere move.
    const uint64_t state = static_cast<uint64_t>(static_cast<uint32_t>(status)) | static_cast<uint64_t>(paused) << 8 |
                           static_cast<uint64_t>(static_cast<uint32_t>(m_engine.GetRow()) & 0xFFFF) << 16 |
                           static_cast<uint64_t>(static_cast<uint32_t>(m_engine.GetPosition()) & 0xFFFF) << 32;
    const bool sounding = status == Playing && !paused;
    const bool everyOne = sounding && m_everyNotification.load(std::memory_order_relaxed);
    const uint64_t shown = m_shownState.load(std::memory_order_relaxed);
    const int32_t buffers = m_buffersSincePost.fetch_add(1, std::memory_order_relaxed) + 1;
    // Only the place moved, too soon after the last one shown: a later buffer shows the newest.
    if (sounding && !everyOne && state != shown && (state & 0xFFFF) == (shown & 0xFFFF) &&
        buffers < m_buffersPerFrame.load(std::memory_order_relaxed) && !m_stirred.load(std::memory_order_acquire)) {
        // m_shownState keeps its old value, so the move still counts as a change at the next
        // buffer. The buffer count keeps growing too: with m_buffersPerFrame at 2, a row that
        // changes on every buffer is posted on every second one.
        return;
    }
    // Takes the request and clears it in one step. A Stir that comes after the exchange stays set
    // for the next buffer.
    const bool stirred = m_stirred.exchange(false, std::memory_order_acq_rel);
    if (stirred || state != shown || everyOne) {
        m_shownState.store(state, std::memory_order_relaxed);
        m_quietNotifications.store(0, std::memory_order_relaxed);
    } else if (sounding) {
        return;  // the place stands still and nothing else wants to know
    } else if (m_quietNotifications.load(std::memory_order_relaxed) < kSettlingNotifications) {
        // Nothing sounds and nothing changed: the count runs up to the settling limit, then
        // notifications stop until a change or a Stir resets it to 0.
        m_quietNotifications.fetch_add(1, std::memory_order_relaxed);
    } else {
        return;
    }
    // Reached only when this buffer is to be shown, so the count measures the distance from the
    // last such buffer.
    m_buffersSincePost.store(0, std::memory_order_relaxed);
    // At most one notification waits in the queue.
    if (!m_notifyPending.exchange(true, std::memory_order_acq_rel)) {
        // Runs on the player's own thread. When a notification is already waiting nothing is lost,
        // because HandlePlayerNotify reads the place from the engine when it runs, not when it was
        // queued.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the work, so changes during it can queue another notification.
                // This also keeps them coming while a load error's nested event loop runs inside
                // the handler.
                m_notifyPending.store(false, std::memory_order_release);
                HandlePlayerNotify();
            },
            Qt::QueuedConnection);
    }
}

void Player::HandlePlayerNotify() {
    if (Ending()) return;
    m_view->ShowPlace(m_engine.GetRow(), m_engine.GetPosition(), m_engine.GetSongLength());
    if (m_engine.Status() != Ready) {
        // A song is under way, so any hold ends here and its end will be free to advance the list.
        m_holdNext = false;
    } else if (!m_loading) {
        // The engine has become Ready by itself, as at the end of a song, while the mode may still
        // say playing. The transport is brought into line before the next file loads. While
        // LoadNext runs, m_loading keeps this branch out of its way.
        if (m_mode != ModeStopped) SetTransport(ModeStopped);
        if (!m_holdNext) LoadNext();
    }
    // LoadNext may have reached the end of the list and asked to quit.
    if (Ending()) return;
    m_view->Notified();
    m_everyNotification.store(m_view->WantsEveryNotification(), std::memory_order_relaxed);
}

// ---- Sliders ---------------------------------------------------------------------------------

void Player::SetSlider(int sliderId, int value) {
    // Values grow upwards and thumb positions downwards: value 75 is position 25. For speed and
    // tempo, value 50 is position 50, shown as 100 %.
    MoveSlider(sliderId, std::clamp(100 - value, 0, 100));
}

void Player::MoveSlider(int sliderId, int position) {
    int p = position;
    int32_t v = 0;
    switch (sliderId) {
        case VolumeSlider:
            v = 200 - 2 * p;
            m_audio.SetVolume(v);
            emit VolumeChanged(v);
            break;
        case QualitySlider: {
            p = std::min(p, 95);  // the mixing rate stays at 5 % of the device rate at least
            v = 100 - p;
            EffectBecomesCustom();
            m_controls.qualityPercent = v;
            Change([v](SoundSettings& s) { s.quality = v; });
            break;
        }
        case SpeedSlider:
            v = 150 - p;
            m_controls.speedFactor = p + 50;
            Change([v](SoundSettings& s) { s.speed = v; });
            break;
        case TempoSlider:
            v = 150 - p;
            Change([v](SoundSettings& s) { s.tempo = v; });
            break;
        case EchoVolumeSlider:
            v = 100 - p;
            EffectBecomesCustom();
            Change([v](SoundSettings& s) { s.echoVolume = v; });
            m_controls.echoVolume = v;
            break;
        case EchoDelaySlider:
            v = 100 - p;
            EffectBecomesCustom();
            Change([v](SoundSettings& s) { s.echoDelay = v; });
            m_controls.echoDelay = v;
            break;
        default:
            return;
    }
    m_view->ShowSlider(sliderId, p, v);
    if (sliderId == QualitySlider || sliderId == EchoVolumeSlider || sliderId == EchoDelaySlider) {
        if (m_controls.qualityPercent == 100 && (m_controls.echoVolume == 0 || m_controls.echoDelay == 0)) {
            EffectBecomesNormal();
        }
    }
}

int32_t Player::Volume() const {
    return m_audio.GetVolume();
}

int32_t Player::TempoPercent() const {
    return m_engine.Settings().tempo;
}

int32_t Player::EchoVolume() const {
    return m_engine.Settings().echoVolume;
}

int32_t Player::EchoDelay() const {
    return m_engine.Settings().echoDelay;
}

// ---- Effects, pans, options ------------------------------------------------------------------

bool Player::SetDeviceFeature(int feature, int level) {
    return m_view->SetDeviceFeature(feature, level);
}

void Player::SelectEffect(int32_t effect) {
    const int32_t current = m_controls.currentEffect;
    // Also ends the call that EffectBecomesCustom makes from each slider move once the effect is
    // already custom.
    if (effect == current) return;
    if (effect == EffectNormal) {
        SetDeviceFeature(Treble, 75);
        SetDeviceFeature(Bass, 75);
        // The slider rule makes the effect custom and, seeing quality 100 and no echo, EffectNormal.
        SetSlider(QualitySlider, 100);
        SetSlider(EchoVolumeSlider, 0);
        SetSlider(EchoDelaySlider, 0);
        return;
    }
    if (effect >= EffectCave && effect <= EffectTelephone) {
        const Preset& preset = Presets[effect - EffectCave];
        // Bass is asked for only if treble was taken. If either is refused, the quality slider
        // stands in for both, whereas reverb is decided separately below.
        bool tone = SetDeviceFeature(Treble, preset.treble);
        if (tone) tone = SetDeviceFeature(Bass, preset.bass);
        if (!tone) {
            // Guards the division if no usable rate is set.
            const int32_t rate = m_format.rate > 0 ? m_format.rate : 1;
            SetSlider(QualitySlider, preset.qualityByRate ? preset.qualityNumerator / rate : preset.qualityNumerator);
        }
        if (!SetDeviceFeature(Reverb, preset.reverb)) {
            SetSlider(EchoVolumeSlider, preset.echoVolume);
            SetSlider(EchoDelaySlider, preset.echoDelay);
        }
        m_view->ShowEffect(effect, true);
    }
    // The slider changes above may have made another effect current: untick that one.
    if (m_controls.currentEffect != effect) m_view->ShowEffect(m_controls.currentEffect, false);
    // Set last, because the sliders leave EffectCustom or EffectNormal behind. Going from Cave to
    // Hall on sliders alone, the first move unticks Cave and makes the effect custom, then Hall is
    // ticked and recorded here. EffectCustom itself skips both branches above and just unticks the
    // old effect.
    m_controls.currentEffect = effect;
}

void Player::EffectBecomesNormal() {
    // Without this test the calls below would tick the normal item and then untick the same one.
    if (m_controls.currentEffect == EffectNormal) return;
    m_view->ShowEffect(EffectNormal, true);
    m_view->ShowEffect(m_controls.currentEffect, false);
    m_controls.currentEffect = EffectNormal;
}

int32_t Player::ChannelPan(int channel) const {
    return m_engine.ChannelPan(channel);
}

bool Player::SetChannelPan(int channel, int32_t code) {
    if (channel < 0 || channel >= kMaxChannels || code < PanMute || code > PanWide) return false;
    if (m_engine.ChannelPan(channel) == code) return false;
    Change([channel, code](SoundSettings& s) { s.pan[static_cast<size_t>(channel)] = PanLetterOfCode(code); });
    return true;
}

void Player::SelectPhase(int32_t mode) {
    // Choosing another mode switches phasing on in that mode; choosing the current mode again
    // switches it on or off. From mode 0, choosing 1 turns it on, and 1 once more turns it off.
    if (mode != m_controls.phaseMode) {
        m_controls.phasedAudio = true;
        m_controls.phaseMode = mode;
    } else {
        m_controls.phasedAudio = !m_controls.phasedAudio;
    }
    ApplyPhase();
}

PhaseChoice Player::PhaseOfControls() const {
    if (!m_controls.phasedAudio) return PhaseChoice::Off;
    return m_controls.phaseMode == 1 ? PhaseChoice::Speakers : PhaseChoice::Headphones;
}

void Player::ApplyPhase() {
    Change([this](SoundSettings& s) { s.phase = PhaseOfControls(); });
}

void Player::ToggleNonlinear() {
    m_controls.nonlinearEnabled = !m_controls.nonlinearEnabled;
    Change([this](SoundSettings& s) { s.nonlinear = m_controls.nonlinearEnabled; });
}

void Player::ToggleSwapChannels() {
    m_controls.swapChannels = !m_controls.swapChannels;
    Change([this](SoundSettings& s) { s.swap = m_controls.swapChannels; });
}

void Player::ToggleAutoPlay() {
    m_controls.autoPlay = !m_controls.autoPlay;
    // Starts a song that was loaded and left waiting. Switching Auto Play off does not stop a song
    // that plays.
    if (m_controls.autoPlay && m_engine.Status() == Ready) SetTransport(ModePlaying);
}

void Player::ToggleNtsc() {
    Change([](SoundSettings& s) { s.ntsc = !s.ntsc; });
}

bool Player::Ntsc() const {
    return m_engine.Settings().ntsc;
}

// The engine takes the mode at the next row of the playing module and keeps it for later ones.
void Player::ToggleAccurate() {
    Change([](SoundSettings& s) { s.accurate = !s.accurate; });
}

bool Player::Accurate() const {
    return m_engine.Settings().accurate;
}

void Player::SetAccurate(bool accurate) {
    Change([accurate](SoundSettings& s) { s.accurate = accurate; });
}

void Player::SetTrackerChoice(TrackerChoice choice) {
    Change([choice](SoundSettings& s) { s.tracker = choice; });
}

TrackerChoice Player::GetTrackerChoice() const {
    return m_engine.Settings().tracker;
}

void Player::SetTimingChoice(TimingChoice choice) {
    Change([choice](SoundSettings& s) { s.timing = choice; });
}

TimingChoice Player::GetTimingChoice() const {
    return m_engine.Settings().timing;
}

Song::Reading Player::HowPlayed() const {
    return m_engine.HowPlayed();
}

void Player::SetSongRepeats(int32_t repeats) {
    Change([repeats](SoundSettings& s) { s.songRepeats = std::clamp(repeats, -1, 3); });
}

void Player::SetFadeAtEnd(bool fade) {
    Change([fade](SoundSettings& s) { s.fadeSeconds = fade ? kFadeAtEndSeconds : 0.0; });
}

void Player::SetInterpolation(int32_t mode) {
    Change([mode](SoundSettings& s) { s.interpolation = mode; });
}

int32_t Player::Interpolation() const {
    return m_engine.Settings().interpolation;
}

void Player::SetSeparation(int32_t percent) {
    Change([percent](SoundSettings& s) { s.separation = percent; });
}

int32_t Player::Separation() const {
    return m_engine.Settings().separation;
}

void Player::RestoreOptions(const StoredOptions& options) {
    m_controls.autoPlay = options.autoPlay;
    m_controls.autoRepeat = options.autoRepeat;
    m_controls.randomSelect = options.randomSelect;
    m_controls.phasedAudio = options.phasedAudio;
    m_controls.swapChannels = options.swapChannels;
    m_controls.nonlinearEnabled = options.nonlinear;
    Change([this, &options](SoundSettings& s) {
        s.ntsc = options.ntsc;
        s.swap = m_controls.swapChannels;
        s.nonlinear = m_controls.nonlinearEnabled;
    });
}

}  // namespace rdl
