// How accurate playback reads the module: the Options menu's Tracker Rules and Timing choices,
// remembered per file by its content, and Module Info, which says what the file is played as.
#include <QMenu>

#include "shell/main_window.h"
#include "ui/command_ids.h"
#include "ui/message_box.h"
#include "ui/window_utils.h"

namespace rdl {

namespace {

// The order is that of the menu items: index i belongs to command TrackerRulesFirst + i, and
// kTimingItems pairs with TimingFirst the same way. Both the ticks and the choice made from a
// command rest on this, so a new entry needs its menu item, its place here and the counts 4 and 3
// below changed together.
constexpr TrackerChoice kTrackerItems[] = {TrackerChoice::Auto, TrackerChoice::Amiga, TrackerChoice::Early,
                                           TrackerChoice::Pc};
constexpr TimingChoice kTimingItems[] = {TimingChoice::Auto, TimingChoice::Timer, TimingChoice::VBlank};

}  // namespace

void MainWindow::AddFidelityMenus(QMenu* options) {
    QMenu* tracker = options->addMenu(MenuText("Trac~ker Rules"));
    AddItem(tracker, cmd::TrackerRulesFirst, MenuText("~Auto"));
    AddItem(tracker, cmd::TrackerRulesFirst + 1, MenuText("A~miga Tracker"));
    AddItem(tracker, cmd::TrackerRulesFirst + 2, MenuText("~Earliest 15-Sample Tracker"));
    AddItem(tracker, cmd::TrackerRulesFirst + 3, MenuText("~PC Tracker"));
    QMenu* timing = options->addMenu(MenuText("~Timing"));
    AddItem(timing, cmd::TimingFirst, MenuText("~Auto"));
    AddItem(timing, cmd::TimingFirst + 1, MenuText("~Timer"));
    AddItem(timing, cmd::TimingFirst + 2, MenuText("~Screen Refresh"));
    AddItem(options, cmd::ModuleInfo, MenuText("~Module Info..."));
}

// Gives the reading to the player and moves the ticks with it. The menu handler undoes Qt's own
// flip of a clicked item, so a click shows no new tick until this has run.
void MainWindow::ApplyFileReading(const FileReading& reading) {
    m_player.SetTrackerChoice(reading.tracker);
    m_player.SetTimingChoice(reading.timing);
    for (int i = 0; i < 4; ++i) SetChecked(cmd::TrackerRulesFirst + i, reading.tracker == kTrackerItems[i]);
    for (int i = 0; i < 3; ++i) SetChecked(cmd::TimingFirst + i, reading.timing == kTimingItems[i]);
}

// The hash is taken before the lookup, which uses it as the key; m_hashed tells whether there is
// one for this file.
void MainWindow::FidelitySongLoaded(const std::string& file) {
    m_hashed = ContentHash(file, m_loadedHash);
    ApplyLoadedReading();
}

// The loaded file's remembered choice, else the default.
void MainWindow::ApplyLoadedReading() {
    FileReading reading = m_defaultReading;
    if (m_hashed) {
        FileReading kept;
        // Find fills a separate `kept`, so the default stands untouched when nothing is remembered
        // for this content.
        if (FileChoices(FileChoicesPath()).Find(m_loadedHash, kept)) reading = kept;
    }
    ApplyFileReading(reading);
}

// Returns true when the id was one of this group's commands and has been dealt with, false to
// leave it to the caller.
bool MainWindow::FidelityCommand(int id) {
    if (id == cmd::ModuleInfo) {
        ShowModuleInfo();
        return true;
    }
    // Starts from both current choices, so that changing one menu keeps the other: picking Timer
    // while the rules are Amiga gives Amiga with Timer.
    FileReading reading{m_player.GetTrackerChoice(), m_player.GetTimingChoice()};
    if (id >= cmd::TrackerRulesFirst && id < cmd::TrackerRulesFirst + 4) {
        // For example, TrackerRulesFirst + 3 gives index 3, the PC tracker; the range test above
        // keeps the index within the table.
        reading.tracker = kTrackerItems[id - cmd::TrackerRulesFirst];
    } else if (id >= cmd::TimingFirst && id < cmd::TimingFirst + 3) {
        reading.timing = kTimingItems[id - cmd::TimingFirst];
    } else {
        return false;
    }
    // With a module loaded the choice is that file's; without one it is the default.
    if (!m_player.HowPlayed().tracker.empty() && m_hashed) {
        FileChoices(FileChoicesPath()).Remember(m_loadedHash, reading);
    } else {
        // A loaded module without a hash ends here too, as there is no key to remember its choice
        // under.
        m_defaultReading = reading;
    }
    ApplyFileReading(reading);
    return true;
}

void MainWindow::ShowModuleInfo() {
    const Song::Reading reading = m_player.HowPlayed();
    QString text;
    if (reading.tracker.empty()) {
        text = "No module is loaded.";
    } else {
        // The file's own suggestion is added only where the rule in use differs from it.
        const auto line = [](const char* what, const char* played, const std::string& guessed, bool chosen) {
            QString out = QString(what) + QString::fromUtf8(played);
            if (chosen) out += " (chosen; the file suggests " + QString::fromStdString(guessed) + ")";
            return out;
        };
        TrackerChoice family = TrackerChoice::Auto;
        TimingChoice timing = TimingChoice::Auto;
        TrackerChoiceOfName(reading.tracker.c_str(), family);
        TimingChoiceOfName(reading.timing.c_str(), timing);
        // The casts carry a choice's number over to TrackerFamily and TickTiming, so the
        // enumerations must stay numbered alike.
        text = line("Tracker: ", DescriptionOf(static_cast<TrackerFamily>(family)), reading.detectedTracker,
                    reading.tracker != reading.detectedTracker) +
               "\n" +
               line("Timing: ", DescriptionOf(static_cast<TickTiming>(timing)), reading.detectedTiming,
                    reading.timing != reading.detectedTiming) +
               "\n" +
               (m_player.Accurate() ? "Accurate playback follows these rules."
                                    : "Accurate playback (Options) would follow these rules.");
    }
    ShowBox({"Module Info", text, BoxIcon::None, m_frame});
}

}  // namespace rdl
