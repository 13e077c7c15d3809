// The main window's settings: loaded twice at start, saved once at close.
#include <QAction>
#include <algorithm>

#include "engine/engine_types.h"
#include "shell/main_window.h"
#include "ui/command_ids.h"
#include "ui/profile.h"
#include "ui/window_utils.h"

namespace rdl {

namespace {

bool Flag(const std::string& text, size_t i) {
    return i < text.size() && text[i] == '1';
}

// The "Windows" value with no window open: one '0' for each tool window Open Windows reopens.
std::string NoWindowsOpen() {
    size_t length = 0;
    for (const ToolWindowSlot& slot : kToolWindowSlots) length = std::max(length, size_t(slot.reopenIndex + 1));
    return std::string(length, '0');
}

}  // namespace

void MainWindow::LoadSettings() {
    m_player.SetSlider(VolumeSlider, ReadProfileInt("Vol", 0, 64, 200) / 2);
    m_player.SetSlider(QualitySlider, ReadProfileInt("Qual", 0, 100, 100));
    m_player.SetSlider(SpeedSlider, ReadProfileInt("Spd", 50, 100, 150) - 50);
    m_player.SetSlider(TempoSlider, ReadProfileInt("Tem", 50, 100, 150) - 50);
    m_player.SetSlider(EchoVolumeSlider, ReadProfileInt("eVol", 0, 0, 100));
    m_player.SetSlider(EchoDelaySlider, ReadProfileInt("eDly", 0, 0, 100));

    FileDialogs& dialogs = m_context.fileDialogs;
    const std::string modField =
        ReadProfileString("defDIR", dialogs.modFileField ? dialogs.modFileField() : m_modFileField);
    m_modFileField = modField;
    if (dialogs.setModFileField) dialogs.setModFileField(modField);
    const std::string listField =
        ReadProfileString("lstDIR", dialogs.listFileField ? dialogs.listFileField() : m_listFileField);
    m_listFileField = listField;
    if (dialogs.setListFileField) dialogs.setListFileField(listField);
    WriteProfileString("defDIR", dialogs.modFileField ? dialogs.modFileField() : m_modFileField);
    WriteProfileString("lstDIR", dialogs.listFileField ? dialogs.listFileField() : m_listFileField);

    const std::string channels = ReadProfileString("Channels", kDefaultPanLetters);
    if (channels.size() == 8) {
        for (int c = 0; c < 8; ++c) SetPanMode(c, PanCodeOfLetter(channels[c]));
    }

    const std::string options = ReadProfileString("Options", "00000000");
    StoredOptions stored;
    stored.autoPlay = Flag(options, 0);
    stored.autoRepeat = Flag(options, 1);
    stored.randomSelect = Flag(options, 2);
    stored.phasedAudio = Flag(options, 3);
    m_state.openWindows = Flag(options, 4);
    stored.swapChannels = Flag(options, 5);
    stored.ntsc = Flag(options, 6);
    stored.nonlinear = Flag(options, 7);
    m_player.RestoreOptions(stored);
    m_player.SetAccurate(ReadProfileInt("Accurate", 0, 0, 1) != 0);
    SetChecked(cmd::AccuratePlayback, m_player.Accurate());

    m_player.SelectEffect(ReadProfileInt("Effect", 0, 6, 6));
    m_player.SetInterpolation(ReadProfileInt("Interp", 0, 0, 3));
    m_player.SetSeparation(ReadProfileInt("Separation", 0, 100, 100));
    ShowReading();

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
    if (m_context.toolWindows.setWaveStyles) m_context.toolWindows.setWaveStyles(m_waveStyles);

    if (m_state.openWindows) {
        const std::string windows = ReadProfileString("Windows", NoWindowsOpen());
        for (const ToolWindowSlot& slot : kToolWindowSlots) {
            if (slot.reopenIndex >= 0 && Flag(windows, size_t(slot.reopenIndex)))
                OpenTool(m_context.toolWindows.*slot.entry);
        }
    }

    m_player.ApplyPhase();
}

void MainWindow::SaveSettings() {
    const PlayerControls& controls = m_player.Controls();
    m_frame->hide();
    StoreWindowPos("ScrPos1", m_frame);
    WriteProfileInt("Vol", m_player.Volume());
    WriteProfileInt("Qual", controls.qualityPercent);
    WriteProfileInt("Spd", 200 - controls.speedFactor);
    WriteProfileInt("Tem", m_player.TempoPercent());
    WriteProfileInt("eVol", m_player.EchoVolume());
    WriteProfileInt("eDly", m_player.EchoDelay());
    WriteProfileInt("ratefix", m_player.BufferDivisor());
    WriteProfileInt("MiniWin", m_state.miniWindow ? 1 : 0);
    WriteProfileInt("Effect", controls.currentEffect);
    WriteProfileInt("Interp", m_player.Interpolation());
    WriteProfileInt("Separation", m_player.Separation());

    const FileDialogs& dialogs = m_context.fileDialogs;
    WriteProfileString("defDIR", dialogs.modFileField ? dialogs.modFileField() : m_modFileField);
    WriteProfileString("lstDIR", dialogs.listFileField ? dialogs.listFileField() : m_listFileField);

    std::string channels(8, '-');
    for (int c = 0; c < 8; ++c) channels[c] = PanLetterOfCode(m_player.ChannelPan(c));
    WriteProfileString("Channels", channels);

    std::string options = "00000000";
    const bool flags[8] = {controls.autoPlay,    controls.autoRepeat,      controls.randomSelect,
                           controls.phasedAudio, m_state.openWindows,      controls.swapChannels,
                           m_player.Ntsc(),      controls.nonlinearEnabled};
    for (int i = 0; i < 8; ++i)
        if (flags[i]) options[i] = '1';
    WriteProfileString("Options", options);
    WriteProfileInt("Accurate", m_player.Accurate() ? 1 : 0);

    const ToolWindows& tools = m_context.toolWindows;
    std::string windows = NoWindowsOpen();
    for (const ToolWindowSlot& slot : kToolWindowSlots) {
        if (slot.reopenIndex >= 0 && ToolIsOpen(tools.*slot.entry)) windows[size_t(slot.reopenIndex)] = '1';
    }
    WriteProfileString("Windows", windows);

    WriteProfileString("wStyle", tools.waveStyles ? tools.waveStyles() : m_waveStyles);
}

}  // namespace rdl
