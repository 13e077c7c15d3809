// The Options menu's choices of how samples are read between their bytes, how far apart the
// stereo sides stand, and how a song ends (its repeats, a fade); the ticks follow the player's
// settings.
#include <QMenu>

#include "shell/main_window.h"
#include "ui/command_ids.h"

namespace rdl {

// The ids matter more than the order of the lines: command() works out each setting by subtracting
// the group's first id, so the text must match the distance. "~75 %" at distance 3 becomes 25 * 3.
void MainWindow::AddReadingMenus(QMenu* options) {
    QMenu* reading = options->addMenu(MenuText("~Interpolation"));
    AddItem(reading, cmd::InterpolationFirst, MenuText("~None"));
    AddItem(reading, cmd::InterpolationFirst + 1, MenuText("~Linear"));
    AddItem(reading, cmd::InterpolationFirst + 2, MenuText("~Cubic"));
    AddItem(reading, cmd::InterpolationFirst + 3, MenuText("~Sinc"));
    // These two have an id range of their own but belong to the same setting as the four above, as
    // its values 4 and 5.
    AddItem(reading, cmd::InterpolationAmigaFirst, MenuText("Amiga ~500"));
    AddItem(reading, cmd::InterpolationAmigaFirst + 1, MenuText("Amiga 1~200"));
    QMenu* separation = options->addMenu(MenuText("St~ereo Separation"));
    AddItem(separation, cmd::SeparationFirst, MenuText("~0 % (mono)"));
    AddItem(separation, cmd::SeparationFirst + 1, MenuText("~25 %"));
    AddItem(separation, cmd::SeparationFirst + 2, MenuText("~50 %"));
    AddItem(separation, cmd::SeparationFirst + 3, MenuText("~75 %"));
    AddItem(separation, cmd::SeparationFirst + 4, MenuText("~100 %"));
    QMenu* repeats = options->addMenu(MenuText("S~ong Repeats"));
    AddItem(repeats, cmd::SongRepeatsFirst, MenuText("~None"));
    AddItem(repeats, cmd::SongRepeatsFirst + 1, MenuText("~1"));
    AddItem(repeats, cmd::SongRepeatsFirst + 2, MenuText("~2"));
    AddItem(repeats, cmd::SongRepeatsFirst + 3, MenuText("~3"));
    // ShowReading() walks all ids from SongRepeatsFirst to this one, so it must come after the
    // counted items with no other command's id in between.
    AddItem(repeats, cmd::SongRepeatsForever, MenuText("~Forever"));
    AddItem(options, cmd::FadeOutAtEnd, MenuText("~Fade Out at End"));
}

// Sets every tick from the player's current values, on and off alike, so it can be called after
// any change without knowing the former choice.
void MainWindow::ShowReading() {
    for (int mode = 0; mode < 4; ++mode) {
        SetChecked(cmd::InterpolationFirst + mode, m_player.Interpolation() == mode);
    }
    for (int model = 0; model < 2; ++model) {
        SetChecked(cmd::InterpolationAmigaFirst + model, m_player.Interpolation() == 4 + model);
    }
    for (int step = 0; step < 5; ++step) {
        // Only an exact multiple of 25 gets a tick; a separation of 60 leaves all five items
        // clear.
        SetChecked(cmd::SeparationFirst + step, m_player.Separation() == 25 * step);
    }
    const int32_t repeats = m_player.SongRepeats();
    for (int id = cmd::SongRepeatsFirst; id <= cmd::SongRepeatsForever; ++id) {
        // A count of 2 ticks SongRepeatsFirst + 2, and -1 ticks Forever; the other ids in the
        // range are cleared.
        SetChecked(id, id == (repeats < 0 ? cmd::SongRepeatsForever : cmd::SongRepeatsFirst + repeats));
    }
    SetChecked(cmd::FadeOutAtEnd, m_player.FadeAtEnd());
}

}  // namespace rdl
