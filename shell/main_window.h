// The main window (class "Main", template 3011): the player's control panel. It owns the
// controls, the menus and the window's own settings; every command arrives through command(id)
// and everything about playing is asked of the Player, which tells the window what to show.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "audio/file_choices.h"
#include "playlist/playlist.h"
#include "shell/player.h"
#include "ui/app_context.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QScrollBar;
class QToolButton;

namespace rdl {

class WavExportJob;

class DialogFrame;
class PlaceField;
class PositionBar;

struct MainWindowState {
    int32_t shownRow = 0, shownPosition = 0, shownLength = 0;  // last values in the place fields
    bool miniWindow = false, openWindows = false;
};

// Whether the profile chooses accurate playback (the start-up reads it before the windows exist).
bool ProfileAccurate();

// A menu text with '~' for the mnemonic, as the menu template writes it, in Qt's form ('&').
QString MenuText(const char* text);

class MainWindow : public QWidget, public PlayerView {
    Q_OBJECT

public:
    MainWindow(AppContext& context, Player& player, const LaunchOptions& options);
    ~MainWindow() override;

    DialogFrame* Frame() const { return m_frame; }
    const MainWindowState& State() const { return m_state; }
    Player& GetPlayer() const { return m_player; }

    // The WM_COMMAND entry point: menu items, accelerators, buttons and the play list window.
    void command(int id);

    // Deferred start-up steps (queued to itself by the constructor and by Init).
    void Init();
    void StartAudio();

    void OpenModules();
    // "Export WAV...": asks for a file and renders the loaded module into it (main_export.cpp).
    void ExportWav();
    // "Export Channels...": asks for a folder and writes one WAV per channel into it.
    void ExportChannels();
    WavExportJob* ExportJob() const { return m_export; }
    void SaveSettings();
    void LoadSettings();

    // The client's destruction: closes the tool windows, then the player (runs once).
    void Destroy();

    // Replaceable for tests: what ends the message loop.
    std::function<void()> onQuit;

    // Looked up by the tests and the tool windows.
    QScrollBar* Slider(int sliderId) const;
    // A text field by id: a label, or one of the song place fields.
    QWidget* Field(int id) const;
    QLabel* Label(int id) const;
    QString FieldText(int id) const;
    QToolButton* Button(int id) const;
    QAction* Action(int id) const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // PlayerView.
    void ShowTransport(int32_t mode) override;
    void ShowLoading(const std::string& file) override;
    void ShowSong(const std::string& file, const std::string& title, int32_t channels) override;
    void ShowLoadError(const std::string& file, const std::string& reason) override;
    void SongChanged() override;
    void ShowPlace(int32_t row, int32_t position, int32_t length) override;
    void Notified() override;
    bool WantsEveryNotification() const override;
    void ShowSlider(int sliderId, int position, int32_t value) override;
    void ShowEffect(int32_t effect, bool on) override;
    bool SetDeviceFeature(int feature, int level) override;
    void QuitRequested() override;

    void BuildControls();  // template 3011 (main_layout.cpp)
    void BuildMenu();      // menu 3011 and accelerator table 3011 (main_layout.cpp)
    QAction* AddItem(QMenu* menu, int id, const QString& text, const QString& keys = QString());
    void SliderAction(int sliderId, int action);
    void Quit();
    void SetField(int id, const QString& text);
    void FilesAdded();  // after the Open dialog or a drop added files
    QString NoSongText() const;
    void SetFrameTitle(const QString& title);
    void SetChecked(int id, bool on);
    void SetEnabledItem(int id, bool on);
    void SetPanMode(int channel, int32_t mode);
    void SelectPhase(int32_t mode);
    void ShowPhase();
    // The Interpolation and Stereo Separation submenus, and their ticks (main_reading.cpp).
    void AddReadingMenus(QMenu* options);
    void ShowReading();
    // Accurate playback's Tracker Rules and Timing submenus and Module Info; a choice made with
    // a module loaded is that file's, remembered by its content (main_fidelity.cpp).
    void AddFidelityMenus(QMenu* options);
    bool FidelityCommand(int id);
    void FidelitySongLoaded(const std::string& file);
    void ApplyLoadedReading();
    void ApplyFileReading(const FileReading& reading);
    void ShowModuleInfo();
    void ToggleMiniWindow();
    void ShowTime();  // the time field, the mini window's time and the position bar
    void ShowAbout();
    // Help > Keys' section of this window: every menu item and accelerator with its keys.
    KeyHelpSection MainKeyHelp() const;
    void UpdateWindowMenu();

    AppContext& m_context;
    Player& m_player;
    LaunchOptions m_options;
    FileReading m_defaultReading;  // for files without a remembered choice (the profile's)
    uint64_t m_loadedHash = 0;     // the loaded file's content hash, when m_hashed
    bool m_hashed = false;
    MainWindowState m_state;
    DialogFrame* m_frame = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_helpMenu = nullptr;
    std::vector<QAction*> m_hiddenKeys;  // accelerators without a menu item, added to the frame
    std::map<int, QAction*> m_actions;
    std::map<int, QScrollBar*> m_sliders;
    std::map<int, QLabel*> m_fields;
    std::map<int, PlaceField*> m_placeFields;
    std::map<int, QToolButton*> m_buttons;
    bool m_destroyed = false;
    std::string m_modFileField = "*.MOD";  // used while no file dialog module is installed
    std::string m_listFileField = "*.LST";
    std::string m_waveStyles = "LLLLLLLL";
    WavExportJob* m_export = nullptr;  // a child, made at the first export
    PositionBar* m_positionBar = nullptr;
    QLabel* m_miniTime = nullptr;  // in the menu bar's corner, shown in the mini window
    QString m_shownTime;
};

}  // namespace rdl
