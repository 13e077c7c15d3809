// The main window's settings: loaded twice at start, saved once at close.
#include <QAction>

#include "audio/audio_output.h"
#include "engine/engine.h"
#include "ui/command_ids.h"
#include "shell/main_window.h"
#include "ui/profile.h"
#include "ui/window_utils.h"

namespace rdl {

namespace {

constexpr char PanLetters[5] = {'-', 'L', 'M', 'R', 'S'};

int32_t PanFromLetter(char letter) {
    switch (letter) {
        case 'L':
        case 'l':
            return PanLeft;
        case 'M':
        case 'm':
            return PanMiddle;
        case 'R':
        case 'r':
            return PanRight;
        case 'S':
        case 's':
            return PanWide;
        default:
            return PanMute;
    }
}

bool Flag(const std::string& text, size_t i) {
    return i < text.size() && text[i] == '1';
}

}  // namespace

void MainWindow::LoadSettings() {
    Engine* engine = m_context.engine;
    SetSlider(VolumeSlider, ReadProfileInt("Vol", 0, 64, 200) / 2);
    SetSlider(QualitySlider, ReadProfileInt("Qual", 0, 100, 100));
    SetSlider(SpeedSlider, ReadProfileInt("Spd", 50, 100, 150) - 50);
    SetSlider(TempoSlider, ReadProfileInt("Tem", 50, 100, 150) - 50);
    SetSlider(EchoVolumeSlider, ReadProfileInt("eVol", 0, 0, 100));
    SetSlider(EchoDelaySlider, ReadProfileInt("eDly", 0, 0, 100));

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

    const std::string channels = ReadProfileString("Channels", "LRRLRLLR");
    if (channels.size() == 8) {
        for (int c = 0; c < 8; ++c) SetPanMode(c, PanFromLetter(channels[c]));
    }

    const std::string options = ReadProfileString("Options", "00000000");
    m_state.autoPlay = Flag(options, 0);
    m_state.autoRepeat = Flag(options, 1);
    m_state.randomSelect = Flag(options, 2);
    m_state.phasedAudio = Flag(options, 3);
    m_state.openWindows = Flag(options, 4);
    m_state.swapChannels = Flag(options, 5);
    m_state.nonlinearEnabled = Flag(options, 7);
    if (engine != nullptr) {
        engine->SetNtsc(Flag(options, 6));
        engine->SetSwapChannels(m_state.swapChannels);
        engine->SetNonlinear(m_state.nonlinearEnabled);
    }

    SelectEffect(ReadProfileInt("Effect", 0, 6, 6));

    SetChecked(cmd::AutoPlay, m_state.autoPlay);
    SetChecked(cmd::AutoRepeat, m_state.autoRepeat);
    SetChecked(cmd::RandomSelect, m_state.randomSelect);
    SetChecked(cmd::Headphones, m_state.phasedAudio && m_state.phaseMode == 0);
    SetChecked(cmd::Speakers, m_state.phasedAudio && m_state.phaseMode == 1);
    SetChecked(cmd::OpenWindows, m_state.openWindows);
    SetChecked(cmd::SwapLR, m_state.swapChannels);
    SetChecked(cmd::NtscTiming, engine != nullptr && engine->Ntsc());
    SetChecked(cmd::Nonlinear, m_state.nonlinearEnabled);

    m_waveStyles = ReadProfileString("wStyle", "LLLLLLLL");
    if (m_context.toolWindows.setWaveStyles) m_context.toolWindows.setWaveStyles(m_waveStyles);

    if (m_state.openWindows) {
        const std::string windows = ReadProfileString("Windows", "0000");
        ToolWindows& tools = m_context.toolWindows;
        if (Flag(windows, 0)) OpenTool(tools.sampleList);
        if (Flag(windows, 1)) OpenTool(tools.waveDisplay);
        if (Flag(windows, 2)) OpenTool(tools.analyser);
        if (Flag(windows, 3)) OpenTool(tools.playList);
    }

    if (engine != nullptr) engine->SetPhasedAudio(m_state.phaseMode, m_state.phasedAudio);
}

void MainWindow::SaveSettings() {
    Engine* engine = m_context.engine;
    m_frame->hide();
    StoreWindowPos("ScrPos1", m_frame);
    WriteProfileInt("Vol", m_context.audio != nullptr ? m_context.audio->GetVolume() : 0);
    WriteProfileInt("Qual", m_state.qualityPercent);
    WriteProfileInt("Spd", 200 - m_state.speedFactor);
    WriteProfileInt("Tem", engine != nullptr ? engine->TempoPercent() : 100);
    WriteProfileInt("eVol", engine != nullptr ? engine->GetEchoVolume() : m_state.echoVolume);
    WriteProfileInt("eDly", engine != nullptr ? engine->GetEchoDelay() : m_state.echoDelay);
    WriteProfileInt("ratefix", m_state.bufferDivisor);
    WriteProfileInt("MiniWin", m_state.miniWindow ? 1 : 0);
    WriteProfileInt("Effect", m_state.currentEffect);

    const FileDialogs& dialogs = m_context.fileDialogs;
    WriteProfileString("defDIR", dialogs.modFileField ? dialogs.modFileField() : m_modFileField);
    WriteProfileString("lstDIR", dialogs.listFileField ? dialogs.listFileField() : m_listFileField);

    std::string channels(8, '-');
    for (int c = 0; c < 8; ++c) {
        const int32_t pan = engine != nullptr ? engine->ChannelPan(c) : PanMute;
        channels[c] = (pan >= PanMute && pan <= PanWide) ? PanLetters[pan] : '-';
    }
    WriteProfileString("Channels", channels);

    std::string options = "00000000";
    const bool flags[8] = {m_state.autoPlay,
                           m_state.autoRepeat,
                           m_state.randomSelect,
                           m_state.phasedAudio,
                           m_state.openWindows,
                           m_state.swapChannels,
                           engine != nullptr && engine->Ntsc(),
                           m_state.nonlinearEnabled};
    for (int i = 0; i < 8; ++i)
        if (flags[i]) options[i] = '1';
    WriteProfileString("Options", options);

    const ToolWindows& tools = m_context.toolWindows;
    std::string windows = "0000";
    if (ToolIsOpen(tools.sampleList)) windows[0] = '1';
    if (ToolIsOpen(tools.waveDisplay)) windows[1] = '1';
    if (ToolIsOpen(tools.analyser)) windows[2] = '1';
    if (ToolIsOpen(tools.playList)) windows[3] = '1';
    WriteProfileString("Windows", windows);

    WriteProfileString("wStyle", tools.waveStyles ? tools.waveStyles() : m_waveStyles);
}

}  // namespace rdl
