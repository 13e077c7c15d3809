// Everything a window module needs from the rest of the program, handed to each Install function.
// The objects are owned by shell/main.cpp and outlive every window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/key_help.h"
#include "ui/tool_windows.h"

class QWidget;

namespace rdl {

class Song;
class AudioOutput;
class PlayList;
class SpectrumAnalysis;

// The file selection dialogs and the play list's file fields, provided by the play list window
// module. Empty functions: the Open command does nothing and the fields keep their defaults.
struct FileDialogs {
    std::function<bool()> openModFilesDialog;   // "Open MOD Files...": true when a file was added
    std::function<std::string()> modFileField;  // remembered field of the MOD dialog ("defDIR")
    std::function<void(const std::string&)> setModFileField;
    std::function<std::string()> listFileField;  // remembered field of the list dialogs ("lstDIR")
    std::function<void(const std::string&)> setListFileField;
    // Files and folders dropped on a window, added as if chosen in "Open MOD Files...".
    std::function<bool(const std::vector<std::string>& paths)> addDroppedPaths;
};

struct AppContext {
    Song* engine = nullptr;
    AudioOutput* audio = nullptr;
    PlayList* playList = nullptr;
    SpectrumAnalysis* analysis = nullptr;
    QWidget* mainFrame = nullptr;         // owner of every tool window
    std::function<void(int id)> command;  // the main window's command entry point (menu ids)
    std::function<int()> transportMode;   // 0 no song, 1 stopped, 2 paused, 3 playing
    ToolWindows toolWindows;
    FileDialogs fileDialogs;
    KeyHelpSources keyHelp;  // Help > Keys: each window that is installed adds its section
};

}  // namespace rdl
