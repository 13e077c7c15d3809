// The main window's commands: transport and volume keys, pans, effect presets, phased audio,
// options, the Window menu, the mini window and the About box.
#include <QAction>

#include "audio/audio_output.h"
#include "engine/engine.h"
#include "shell/about_box.h"
#include "ui/command_ids.h"
#include "shell/main_window.h"
#include "ui/window_utils.h"

namespace rdl {

namespace {

// The first item id of each pan mode's range, by pan code.
constexpr int PanItemFirst[5] = {cmd::MuteFirst, cmd::LeftFirst, cmd::MiddleFirst, cmd::RightFirst, cmd::WideFirst};
constexpr int32_t DefaultPans[8] = {PanLeft, PanRight, PanRight, PanLeft, PanRight, PanLeft, PanLeft, PanRight};

struct Preset {
    int32_t treble, bass;
    int32_t qualityNumerator;  // quality without tone controls: the percent, or this div the rate
    bool qualityByRate;
    int32_t reverb;
    int32_t echoVolume, echoDelay;
};

constexpr Preset Presets[5] = {
    {30, 80, 100, false, 100, 60, 60},     // EffectCave
    {75, 50, 100, false, 30, 30, 20},      // EffectHall
    {50, 100, 1800000, true, 80, 20, 50},  // EffectStadium
    {50, 100, 600000, true, 80, 50, 50},   // EffectTannoy
    {100, 0, 800000, true, 20, 20, 5},     // EffectTelephone
};

int EffectItem(int32_t effect) {
    return (effect >= EffectNormal && effect <= EffectTelephone) ? cmd::Normal + effect : 0;
}

}  // namespace

void MainWindow::command(int id) {
    if (m_destroyed) return;
    Engine* engine = m_context.engine;
    for (int mode = 0; mode < 5; ++mode) {
        if (id >= PanItemFirst[mode] && id < PanItemFirst[mode] + 8) {
            SetPanMode(id - PanItemFirst[mode], mode);
            return;
        }
    }
    switch (id) {
        case cmd::Open:
            OpenModules();
            break;
        case cmd::Play:
        case cmd::PlayButton:
            SetTransport(ModePlaying);
            break;
        case cmd::Stop:
        case cmd::StopButton:
            SetTransport(ModeStopped);
            break;
        case cmd::Cue:
        case cmd::CueButton:
            if (engine != nullptr) engine->Cue();
            break;
        case cmd::Review:
        case cmd::ReviewButton:
            if (engine != nullptr) engine->Review();
            break;
        case cmd::Pause:
        case cmd::PauseButton:
            SetTransport(ModePaused);
            break;
        case cmd::VolumeUp: {
            const int32_t volume = m_context.audio != nullptr ? m_context.audio->GetVolume() : 0;
            if (volume < 100) SetSlider(VolumeSlider, volume / 2 + 1);
            break;
        }
        case cmd::VolumeDown: {
            const int32_t volume = m_context.audio != nullptr ? m_context.audio->GetVolume() : 0;
            if (volume > 0) SetSlider(VolumeSlider, volume / 2 - 1);
            break;
        }
        case cmd::DefaultChannels:
            for (int c = 0; c < 8; ++c) SetPanMode(c, DefaultPans[c]);
            break;
        case cmd::Normal:
            SelectEffect(EffectNormal);
            break;
        case 2028:
        case 2029:
        case 2030:
        case 2031:
        case 2032:
            SelectEffect(id - cmd::Normal);
            break;
        case cmd::Headphones:
            SelectPhase(0);
            break;
        case cmd::Speakers:
            SelectPhase(1);
            break;
        case cmd::Nonlinear:
            m_state.nonlinearEnabled = !m_state.nonlinearEnabled;
            if (engine != nullptr) engine->SetNonlinear(m_state.nonlinearEnabled);
            SetChecked(id, m_state.nonlinearEnabled);
            break;
        case cmd::SwapLR:
            m_state.swapChannels = !m_state.swapChannels;
            if (engine != nullptr) engine->SetSwapChannels(m_state.swapChannels);
            SetChecked(id, m_state.swapChannels);
            break;
        case cmd::AutoPlay:
            m_state.autoPlay = !m_state.autoPlay;
            SetChecked(id, m_state.autoPlay);
            if (m_state.autoPlay && engine != nullptr && engine->Status() == Ready) SetTransport(ModePlaying);
            break;
        case cmd::AutoRepeat:
            m_state.autoRepeat = !m_state.autoRepeat;
            SetChecked(id, m_state.autoRepeat);
            break;
        case cmd::RandomSelect:
            m_state.randomSelect = !m_state.randomSelect;
            SetChecked(id, m_state.randomSelect);
            break;
        case cmd::OpenWindows:
            m_state.openWindows = !m_state.openWindows;
            SetChecked(id, m_state.openWindows);
            break;
        case cmd::NtscTiming:
            if (engine != nullptr) {
                engine->SetNtsc(!engine->Ntsc());
                SetChecked(id, engine->Ntsc());
            }
            break;
        case cmd::SampleInfo:
            OpenTool(m_context.toolWindows.sampleList);
            break;
        case cmd::WaveDisplay:
            OpenTool(m_context.toolWindows.waveDisplay);
            break;
        case cmd::Fourier:
            OpenTool(m_context.toolWindows.analyser);
            break;
        case cmd::PlayListWindow:
            OpenTool(m_context.toolWindows.playList);
            break;
        case cmd::Mixer:
            OpenTool(m_context.toolWindows.mixer);
            break;
        case cmd::MiniWindow:
            ToggleMiniWindow();
            break;
        case cmd::About:
            ShowAbout();
            break;
        default:
            break;  // Contents, Keys and the items that are never enabled do nothing
    }
}

bool MainWindow::SetMixerControl(int feature, int level) {
    const auto& set = m_context.toolWindows.setMixerControl;
    return set ? set(feature, level) : false;
}

void MainWindow::SelectEffect(int32_t effect) {
    if (effect == m_state.currentEffect) return;
    if (effect == EffectNormal) {
        SetMixerControl(Treble, 75);
        SetMixerControl(Bass, 75);
        // The slider handler makes the effect custom and, seeing quality 100 and no echo, EffectNormal.
        SetSlider(QualitySlider, 100);
        SetSlider(EchoVolumeSlider, 0);
        SetSlider(EchoDelaySlider, 0);
        return;
    }
    if (effect >= EffectCave && effect <= EffectTelephone) {
        const Preset& preset = Presets[effect - EffectCave];
        bool tone = SetMixerControl(Treble, preset.treble);
        if (tone) tone = SetMixerControl(Bass, preset.bass);
        if (!tone) {
            const int32_t rate = m_state.format.rate > 0 ? m_state.format.rate : 1;
            SetSlider(QualitySlider, preset.qualityByRate ? preset.qualityNumerator / rate : preset.qualityNumerator);
        }
        if (!SetMixerControl(Reverb, preset.reverb)) {
            SetSlider(EchoVolumeSlider, preset.echoVolume);
            SetSlider(EchoDelaySlider, preset.echoDelay);
        }
        SetChecked(EffectItem(effect), true);
    }
    // The slider changes above may have made another effect current: untick that one.
    if (const int item = EffectItem(m_state.currentEffect); item != 0 && m_state.currentEffect != effect) {
        SetChecked(item, false);
    }
    m_state.currentEffect = effect;
}

void MainWindow::EffectBecomesCustom() {
    SelectEffect(EffectCustom);
}

void MainWindow::EffectBecomesNormal() {
    if (m_state.currentEffect == EffectNormal) return;
    SetChecked(cmd::Normal, true);
    if (const int item = EffectItem(m_state.currentEffect)) SetChecked(item, false);
    m_state.currentEffect = EffectNormal;
}

void MainWindow::SetPanMode(int channel, int32_t mode) {
    Engine* engine = m_context.engine;
    if (channel < 0 || channel >= 8 || mode < PanMute || mode > PanWide) return;
    const int32_t old = engine != nullptr ? engine->ChannelPan(channel) : -1;
    if (old == mode) return;
    SetChecked(PanItemFirst[mode] + channel, true);
    if (old >= PanMute && old <= PanWide) SetChecked(PanItemFirst[old] + channel, false);
    if (engine != nullptr) engine->SetChannelPan(channel, mode);
}

void MainWindow::SelectPhase(int32_t mode) {
    if (mode != m_state.phaseMode) {
        m_state.phasedAudio = true;
        m_state.phaseMode = mode;
    } else {
        m_state.phasedAudio = !m_state.phasedAudio;
    }
    SetChecked(cmd::Headphones, m_state.phasedAudio && mode == 0);
    SetChecked(cmd::Speakers, m_state.phasedAudio && mode == 1);
    if (m_context.engine != nullptr) m_context.engine->SetPhasedAudio(m_state.phaseMode, m_state.phasedAudio);
}

void MainWindow::ToggleMiniWindow() {
    FitFrameToClient(m_frame, m_state.miniWindow);
    m_state.miniWindow = !m_state.miniWindow;
    SetChecked(cmd::MiniWindow, m_state.miniWindow);
}

void MainWindow::UpdateWindowMenu() {
    const ToolWindows& tools = m_context.toolWindows;
    SetChecked(cmd::SampleInfo, ToolIsOpen(tools.sampleList));
    SetChecked(cmd::WaveDisplay, ToolIsOpen(tools.waveDisplay));
    SetChecked(cmd::Fourier, ToolIsOpen(tools.analyser));
    SetChecked(cmd::PlayListWindow, ToolIsOpen(tools.playList));
}

void MainWindow::ShowAbout() {
    ShowAboutBox(m_frame);
}

}  // namespace rdl
