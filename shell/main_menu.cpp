// The main window's commands: transport and volume keys, pans, effect presets, phased audio,
// options, the Window menu, the mini window and the About box.
#include <QAction>
#include <QLabel>

#include "engine/engine_types.h"
#include "shell/about_box.h"
#include "shell/help_windows.h"
#include "shell/main_window.h"
#include "ui/command_ids.h"
#include "ui/window_utils.h"

namespace rdl {

namespace {

// The first item id of each pan mode's range, by pan code.
constexpr int PanItemFirst[5] = {cmd::MuteFirst, cmd::LeftFirst, cmd::MiddleFirst, cmd::RightFirst, cmd::WideFirst};

// Gives 0 for an effect without a menu item, and ShowEffect() takes that 0 as nothing to tick. The
// sum needs the preset items to have consecutive ids in the order of the effect codes; command()
// makes the opposite step with id - cmd::Normal.
int EffectItem(int32_t effect) {
    return (effect >= EffectNormal && effect <= EffectTelephone) ? cmd::Normal + effect : 0;
}

}  // namespace

// Ids are tried against the pan ranges first, then the tool windows, then the switch. The first
// match returns, so a new id that falls inside a pan range or equals a slot's command never
// reaches the switch. The constructor also hands this method out as m_context.command, so calls
// need not come from the menu.
void MainWindow::command(int id) {
    // Destroy() has closed the player and the tool windows by then, so a late command must not
    // reach them.
    if (m_destroyed) return;
    // A command may open or close a window that wants every notification.
    struct AfterCommand {
        MainWindow& window;
        ~AfterCommand() {
            // As a destructor this runs on every way out, the early returns for pans and tool
            // windows included. The flag is tested again because the command itself may have led
            // to Destroy().
            if (!window.m_destroyed) window.m_player.ViewChanged();
        }
    } after{*this};
    for (int mode = 0; mode < 5; ++mode) {
        // Each mode owns eight consecutive ids, one for each channel, so the id carries both
        // values: cmd::LeftFirst + 3 matches mode 1 and gives channel 3.
        if (id >= PanItemFirst[mode] && id < PanItemFirst[mode] + 8) {
            SetPanMode(id - PanItemFirst[mode], mode);
            return;
        }
    }
    for (const ToolWindowSlot& slot : kToolWindowSlots) {
        if (id == slot.command) {
            // slot.entry is a pointer to member that picks this window's entry out of the shared
            // tool window table.
            OpenTool(m_context.toolWindows.*slot.entry);
            return;
        }
    }
    switch (id) {
        case cmd::Open:
            OpenModules();
            break;
        case cmd::Play:
        case cmd::PlayButton:
            m_player.Play();
            break;
        case cmd::Stop:
        case cmd::StopButton:
            m_player.Stop();
            break;
        case cmd::Cue:
        case cmd::CueButton:
            m_player.Cue();
            break;
        case cmd::Review:
        case cmd::ReviewButton:
            m_player.Review();
            break;
        case cmd::SeekForward:
            m_player.SeekBy(10000);
            break;
        case cmd::SeekBack:
            m_player.SeekBy(-10000);
            break;
        case cmd::Pause:
        case cmd::PauseButton:
            m_player.Pause();
            break;
        case cmd::ExportWav:
            ExportWav();
            break;
        case cmd::ExportChannels:
            ExportChannels();
            break;
        case cmd::VolumeUp:
            m_player.VolumeUp();
            break;
        case cmd::VolumeDown:
            m_player.VolumeDown();
            break;
        case cmd::DefaultChannels:
            // Goes through SetPanMode() rather than straight to the player, so that the menu ticks
            // move along with the pans.
            for (int c = 0; c < 8; ++c) SetPanMode(c, DefaultPanCode(c));
            break;
        case cmd::Normal:
            m_player.SelectEffect(EffectNormal);
            break;
        case cmd::Cave:
        case cmd::Hall:
        case cmd::Stadium:
        case cmd::Tannoy:
        case cmd::Telephone:
            // The distance from cmd::Normal is the effect code itself, so these ids must stay in
            // the order of the codes.
            m_player.SelectEffect(id - cmd::Normal);
            break;
        case cmd::Headphones:
            SelectPhase(0);
            break;
        case cmd::Speakers:
            SelectPhase(1);
            break;
        case cmd::Nonlinear:
            m_player.ToggleNonlinear();
            // The tick is read back from the player after the toggle, so it shows the state the
            // player really holds. The other toggles below follow the same pattern.
            SetChecked(id, m_player.Controls().nonlinearEnabled);
            break;
        case cmd::SwapLR:
            m_player.ToggleSwapChannels();
            SetChecked(id, m_player.Controls().swapChannels);
            break;
        case cmd::AutoPlay:
            m_player.ToggleAutoPlay();
            SetChecked(id, m_player.Controls().autoPlay);
            break;
        case cmd::AutoRepeat:
            m_player.ToggleAutoRepeat();
            SetChecked(id, m_player.Controls().autoRepeat);
            break;
        case cmd::RandomSelect:
            m_player.ToggleRandomSelect();
            SetChecked(id, m_player.Controls().randomSelect);
            break;
        case cmd::OpenWindows:
            // Only the flag changes here and no window opens or closes. SaveSettings() stores it,
            // and LoadSettings() reads it to decide whether the windows are reopened.
            m_state.openWindows = !m_state.openWindows;
            SetChecked(id, m_state.openWindows);
            break;
        case cmd::InterpolationFirst:
        case cmd::InterpolationFirst + 1:
        case cmd::InterpolationFirst + 2:
        case cmd::InterpolationFirst + 3:
            // The four plain modes are numbered 0 to 3 by their distance from the first id.
            // ShowReading() then sets the whole group anew, which also clears the tick of the
            // former choice.
            m_player.SetInterpolation(id - cmd::InterpolationFirst);
            ShowReading();
            break;
        case cmd::InterpolationAmigaFirst:
        case cmd::InterpolationAmigaFirst + 1:
            // The Amiga models continue the same setting after the four plain modes: the second
            // item gives 4 + 1 = 5.
            m_player.SetInterpolation(4 + id - cmd::InterpolationAmigaFirst);
            ShowReading();
            break;
        case cmd::SeparationFirst:
        case cmd::SeparationFirst + 1:
        case cmd::SeparationFirst + 2:
        case cmd::SeparationFirst + 3:
        case cmd::SeparationFirst + 4:
            // Five steps of 25 cover 0 to 100; the fourth item, at distance 3, gives 75.
            m_player.SetSeparation(25 * (id - cmd::SeparationFirst));
            ShowReading();
            break;
        case cmd::NtscTiming:
            m_player.ToggleNtsc();
            SetChecked(id, m_player.Ntsc());
            break;
        case cmd::SongRepeatsFirst:
        case cmd::SongRepeatsFirst + 1:
        case cmd::SongRepeatsFirst + 2:
        case cmd::SongRepeatsFirst + 3:
            m_player.SetSongRepeats(id - cmd::SongRepeatsFirst);
            ShowReading();
            break;
        case cmd::SongRepeatsForever:
            // A negative count means without end; ShowReading() turns it back into the Forever
            // item.
            m_player.SetSongRepeats(-1);
            ShowReading();
            break;
        case cmd::FadeOutAtEnd:
            m_player.SetFadeAtEnd(!m_player.FadeAtEnd());
            ShowReading();
            break;
        case cmd::AccuratePlayback:
            m_player.ToggleAccurate();
            SetChecked(id, m_player.Accurate());
            break;
        case cmd::MiniWindow:
            ToggleMiniWindow();
            break;
        case cmd::TrackerRulesFirst:
        case cmd::TrackerRulesFirst + 1:
        case cmd::TrackerRulesFirst + 2:
        case cmd::TrackerRulesFirst + 3:
        case cmd::TimingFirst:
        case cmd::TimingFirst + 1:
        case cmd::TimingFirst + 2:
        case cmd::ModuleInfo:
            FidelityCommand(id);
            break;
        case cmd::About:
            ShowAbout();
            break;
        case cmd::Keys:
            ShowKeysWindow(m_frame, m_context.keyHelp);
            break;
        case cmd::Contents:
            ShowUserGuide(m_frame);
            break;
        default:
            break;  // the items that are never enabled do nothing
    }
}

// Without an installed hook the answer is false, the same as when the hook itself returns false.
bool MainWindow::SetDeviceFeature(int feature, int level) {
    const auto& set = m_context.toolWindows.setMixerControl;
    return set ? set(feature, level) : false;
}

void MainWindow::ShowEffect(int32_t effect, bool on) {
    if (const int item = EffectItem(effect)) SetChecked(item, on);
}

// The old pan has to be read before the player changes it, or there would be no telling which tick
// to clear. The mode indexes PanItemFirst, so a mode the player accepts must lie between 0 and 4.
void MainWindow::SetPanMode(int channel, int32_t mode) {
    const int32_t old = m_player.ChannelPan(channel);
    // When the player reports false the ticks stay as they were.
    if (!m_player.SetChannelPan(channel, mode)) return;
    SetChecked(PanItemFirst[mode] + channel, true);
    // The old value is checked before it is used as an index. If it equalled the new mode, this
    // line would clear the tick just set, so the early return above has to cover that case.
    if (old >= PanMute && old <= PanWide) SetChecked(PanItemFirst[old] + channel, false);
}

void MainWindow::SelectPhase(int32_t mode) {
    m_player.SelectPhase(mode);
    ShowPhase();
}

// Both items lose their tick while phased audio is off, whatever phaseMode still holds.
void MainWindow::ShowPhase() {
    const PlayerControls& controls = m_player.Controls();
    SetChecked(cmd::Headphones, controls.phasedAudio && controls.phaseMode == 0);
    SetChecked(cmd::Speakers, controls.phasedAudio && controls.phaseMode == 1);
}

void MainWindow::ToggleMiniWindow() {
    // Takes the state before the flip: leaving the mini window passes true, the value Init() uses
    // for the full window, and entering it passes false. Flipping the flag first would reverse the
    // two sizes.
    FitFrameToClient(m_frame, m_state.miniWindow);
    m_state.miniWindow = !m_state.miniWindow;
    SetChecked(cmd::MiniWindow, m_state.miniWindow);
    if (m_miniTime != nullptr) m_miniTime->setVisible(m_state.miniWindow);
}

void MainWindow::UpdateWindowMenu() {
    // An item that carries no tick (the mixer's) ignores it.
    for (const ToolWindowSlot& slot : kToolWindowSlots)
        SetChecked(slot.command, ToolIsOpen(m_context.toolWindows.*slot.entry));
}

void MainWindow::ShowAbout() {
    ShowAboutBox(m_frame);
}

}  // namespace rdl
