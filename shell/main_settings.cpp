// The main window's settings: loaded twice at start, saved once at close.
#include <QAction>
#include <algorithm>
#include <iterator>
#include <utility>

#include "engine/sound_settings.h"
#include "shell/main_window.h"
#include "ui/command_ids.h"
#include "ui/profile.h"
#include "ui/window_utils.h"

namespace rdl {

namespace {

// An index past the end reads as off, so a stored string that is too short needs no check by the
// callers.
bool Flag(const std::string& text, size_t i) {
    return i < text.size() && text[i] == '1';
}

// The flags of the profile key "Options" that belong to the sound.
constexpr size_t kPhaseFlag = 3, kSwapFlag = 5, kNtscFlag = 6, kNonlinearFlag = 7;

// The sound's profile keys, read here and nowhere else. The format is the setup's (its own keys),
// the tone levels the device's; a pan string of another length than eight is left unread
// (empty). The phase mode is not kept: a phased sound starts on headphones.
SoundSettings ReadSoundProfile(const std::string& options) {
    SoundSettings s;
    s.volume = ReadProfileInt("Vol", 0, 64, 200);
    s.quality = ReadProfileInt("Qual", 0, 100, 100);
    s.speed = ReadProfileInt("Spd", 50, 100, 150);
    s.tempo = ReadProfileInt("Tem", 50, 100, 150);
    s.echoVolume = ReadProfileInt("eVol", 0, 0, 100);
    s.echoDelay = ReadProfileInt("eDly", 0, 0, 100);
    s.pan = ReadProfileString("Channels", kDefaultPanLetters);
    // With an empty string the pan loop in LoadSettings() makes no pass, and the channels keep the
    // pans they have.
    if (s.pan.size() != kMaxChannels) s.pan.clear();
    s.phase = Flag(options, kPhaseFlag) ? PhaseChoice::Headphones : PhaseChoice::Off;
    s.swap = Flag(options, kSwapFlag);
    s.ntsc = Flag(options, kNtscFlag);
    s.nonlinear = Flag(options, kNonlinearFlag);
    s.accurate = ProfileAccurate();
    s.interpolation = ReadProfileInt("Interp", 0, 0, 5);
    s.separation = ReadProfileInt("Separation", 0, 100, 100);
    // 0 = Auto, then the named families and timings.
    s.tracker = static_cast<TrackerChoice>(ReadProfileInt("Tracker", 0, 0, 3) - 1);
    // Stored one higher than the enum value, so 0 in the profile becomes -1 and 2 becomes 1.
    // WriteSoundProfile() adds the 1 again; the two must change together.
    s.timing = static_cast<TimingChoice>(ReadProfileInt("Timing", 0, 0, 2) - 1);
    s.songRepeats = ReadProfileInt("Repeats", -1, 0, 3);
    // Only on or off is kept. The length of the fade comes from the player's constant, not from
    // the profile.
    s.fadeSeconds = ReadProfileInt("FadeOut", 0, 0, 1) != 0 ? Player::kFadeAtEndSeconds : 0.0;
    return s;
}

// Writes the sound's keys; its flags go into `options`, the rest of which the caller fills.
void WriteSoundProfile(const SoundSettings& s, std::string& options) {
    WriteProfileInt("Vol", s.volume);
    WriteProfileInt("Qual", s.quality);
    WriteProfileInt("Spd", s.speed);
    WriteProfileInt("Tem", s.tempo);
    WriteProfileInt("eVol", s.echoVolume);
    WriteProfileInt("eDly", s.echoDelay);
    WriteProfileString("Channels", s.pan);
    const std::pair<size_t, bool> flags[] = {{kPhaseFlag, s.phase != PhaseChoice::Off},
                                             {kSwapFlag, s.swap},
                                             {kNtscFlag, s.ntsc},
                                             {kNonlinearFlag, s.nonlinear}};
    // Overwrites characters in place without growing the string, so the caller must pass at least
    // eight; the highest index is kNonlinearFlag, 7.
    for (const auto& [index, on] : flags) options[index] = on ? '1' : '0';
    WriteProfileInt("Accurate", s.accurate ? 1 : 0);
    WriteProfileInt("Interp", s.interpolation);
    WriteProfileInt("Separation", s.separation);
    WriteProfileInt("Tracker", static_cast<int>(s.tracker) + 1);
    WriteProfileInt("Timing", static_cast<int>(s.timing) + 1);
    WriteProfileInt("Repeats", s.songRepeats);
    // Any positive length is stored as 1 and comes back as Player::kFadeAtEndSeconds.
    WriteProfileInt("FadeOut", s.fadeSeconds > 0.0 ? 1 : 0);
}

// The "Windows" value with no window open: one '0' for each tool window Open Windows reopens.
std::string NoWindowsOpen() {
    size_t length = 0;
    // The highest reopenIndex decides the length: indexes 0, 2 and -1 give 1, 3 and 0, hence three
    // characters. A window that is not reopened must use exactly -1, since a lower number would
    // turn into a huge size_t.
    for (const ToolWindowSlot& slot : kToolWindowSlots) length = std::max(length, size_t(slot.reopenIndex + 1));
    return std::string(length, '0');
}

}  // namespace

bool ProfileAccurate() {
    return ReadProfileInt("Accurate", 0, 0, 1) != 0;
}

// Init() calls this before the output is opened and StartAudio() again afterwards, so every step
// has to bear being repeated. Values go to the player first, and the ticks are then taken from
// what the player reports.
void MainWindow::LoadSettings() {
    const std::string options = ReadProfileString("Options", "00000000");
    const SoundSettings sound = ReadSoundProfile(options);
    // The volume runs to 200 but the slider to 100, so the default 64 puts it at 32. An odd volume
    // is rounded down.
    m_player.SetSlider(VolumeSlider, sound.volume / 2);
    m_player.SetSlider(QualitySlider, sound.quality);
    // Speed and tempo run from 50 to 150, so subtracting 50 fits them to the slider; the normal
    // 100 stands in the middle at 50.
    m_player.SetSlider(SpeedSlider, sound.speed - 50);
    m_player.SetSlider(TempoSlider, sound.tempo - 50);
    m_player.SetSlider(EchoVolumeSlider, sound.echoVolume);
    m_player.SetSlider(EchoDelaySlider, sound.echoDelay);

    FileDialogs& dialogs = m_context.fileDialogs;
    // When the profile has no entry, the dialog's present field is the fallback, or the window's
    // own copy if no dialog hook is installed.
    const std::string modField =
        ReadProfileString("defDIR", dialogs.modFileField ? dialogs.modFileField() : m_modFileField);
    m_modFileField = modField;
    if (dialogs.setModFileField) dialogs.setModFileField(modField);
    const std::string listField =
        ReadProfileString("lstDIR", dialogs.listFileField ? dialogs.listFileField() : m_listFileField);
    m_listFileField = listField;
    if (dialogs.setListFileField) dialogs.setListFileField(listField);
    // Writes back what the dialog reports after it was given the field, which need not be the text
    // just read.
    WriteProfileString("defDIR", dialogs.modFileField ? dialogs.modFileField() : m_modFileField);
    WriteProfileString("lstDIR", dialogs.listFileField ? dialogs.listFileField() : m_listFileField);

    for (size_t c = 0; c < sound.pan.size(); ++c) SetPanMode(static_cast<int>(c), PanCodeOfLetter(sound.pan[c]));

    StoredOptions stored;
    stored.autoPlay = Flag(options, 0);
    stored.autoRepeat = Flag(options, 1);
    stored.randomSelect = Flag(options, 2);
    stored.phasedAudio = sound.phase != PhaseChoice::Off;
    // Character 4 sits among the player's flags but belongs to the window, so it goes to m_state
    // and not into StoredOptions.
    m_state.openWindows = Flag(options, 4);
    stored.swapChannels = sound.swap;
    stored.ntsc = sound.ntsc;
    stored.nonlinear = sound.nonlinear;
    m_player.RestoreOptions(stored);
    m_player.SetAccurate(sound.accurate);
    SetChecked(cmd::AccuratePlayback, m_player.Accurate());

    m_player.SelectEffect(ReadProfileInt("Effect", 0, 6, 6));
    m_player.SetInterpolation(sound.interpolation);
    m_player.SetSeparation(sound.separation);
    m_player.SetSongRepeats(sound.songRepeats);
    m_player.SetFadeAtEnd(sound.fadeSeconds > 0.0);
    // Has to follow the four setters above, because it ticks the items from the player's values.
    ShowReading();
    // The default is held apart from the reading in use, so that SaveSettings() can still write it
    // while a file's own reading applies.
    m_defaultReading = {sound.tracker, sound.timing};
    ApplyLoadedReading();

    const PlayerControls& controls = m_player.Controls();
    SetChecked(cmd::AutoPlay, controls.autoPlay);
    SetChecked(cmd::AutoRepeat, controls.autoRepeat);
    SetChecked(cmd::RandomSelect, controls.randomSelect);
    ShowPhase();
    SetChecked(cmd::OpenWindows, m_state.openWindows);
    SetChecked(cmd::SwapLR, controls.swapChannels);
    SetChecked(cmd::NtscTiming, m_player.Ntsc());
    SetChecked(cmd::Nonlinear, controls.nonlinearEnabled);

    m_waveStyles = ReadProfileString("wStyle", "LLLLLLLL");
    // The member keeps the styles as well, and SaveSettings() falls back on it when there is no
    // hook to ask.
    if (m_context.toolWindows.setWaveStyles) m_context.toolWindows.setWaveStyles(m_waveStyles);

    if (m_state.openWindows) {
        const std::string windows = ReadProfileString("Windows", NoWindowsOpen());
        for (const ToolWindowSlot& slot : kToolWindowSlots) {
            // A negative index marks a window that is never reopened. It must be ruled out first,
            // as the cast would make it a huge position.
            if (slot.reopenIndex >= 0 && Flag(windows, size_t(slot.reopenIndex)))
                OpenTool(m_context.toolWindows.*slot.entry);
        }
    }

    m_player.ApplyPhase();
}

// Must run while the tool windows are still open: Destroy() closes them, and after that the
// "Windows" value would record none.
void MainWindow::SaveSettings() {
    const PlayerControls& controls = m_player.Controls();
    m_frame->hide();
    StoreWindowPos("ScrPos1", m_frame);
    std::string options = "00000000";
    // The profile keeps the default reading, not the one remembered for the file loaded.
    SoundSettings sound = m_player.Sound();
    sound.tracker = m_defaultReading.tracker;
    sound.timing = m_defaultReading.timing;
    // Fills characters 3, 5, 6 and 7 of the options; the loop further down adds 0, 1, 2 and 4, and
    // only then is the string written.
    WriteSoundProfile(sound, options);
    WriteProfileInt("ratefix", m_player.BufferDivisor());
    WriteProfileInt("MiniWin", m_state.miniWindow ? 1 : 0);
    WriteProfileInt("Effect", controls.currentEffect);

    const FileDialogs& dialogs = m_context.fileDialogs;
    WriteProfileString("defDIR", dialogs.modFileField ? dialogs.modFileField() : m_modFileField);
    WriteProfileString("lstDIR", dialogs.listFileField ? dialogs.listFileField() : m_listFileField);

    // The position in this array is the position in the string. The false at index 3 only holds
    // the place of the phase flag: the loop writes nothing but '1', so the value set by
    // WriteSoundProfile() survives. Auto play, a phase and open windows together give "10011000".
    const bool flags[] = {controls.autoPlay, controls.autoRepeat, controls.randomSelect, false, m_state.openWindows};
    for (size_t i = 0; i < std::size(flags); ++i)
        if (flags[i]) options[i] = '1';
    WriteProfileString("Options", options);

    const ToolWindows& tools = m_context.toolWindows;
    std::string windows = NoWindowsOpen();
    for (const ToolWindowSlot& slot : kToolWindowSlots) {
        // NoWindowsOpen() made the string long enough for every reopenIndex in the table, so this
        // write stays inside it.
        if (slot.reopenIndex >= 0 && ToolIsOpen(tools.*slot.entry)) windows[size_t(slot.reopenIndex)] = '1';
    }
    WriteProfileString("Windows", windows);

    WriteProfileString("wStyle", tools.waveStyles ? tools.waveStyles() : m_waveStyles);
}

}  // namespace rdl
