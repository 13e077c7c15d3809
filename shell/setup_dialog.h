// The setup dialog (template 3000): the output format and the stutter fix, chosen once at start,
// and the step that opens the audio device with them.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>

#include "shell/player.h"

class QCheckBox;
class QLabel;
class QRadioButton;

namespace rdl {

class SetupDialog : public QDialog {
    Q_OBJECT

public:
    explicit SetupDialog(QWidget* owner);

    // Reads the profile and ticks the matching buttons (the dialog's initialisation).
    void Initialise();
    // Accept: takes the ticked buttons into Format and Divisor; stays open without a rate.
    void AcceptChoice();

    const SetupFormat& Format() const { return m_format; }
    int32_t Divisor() const { return m_divisor; }

    QRadioButton* RateButton(int i) const { return m_rates[i]; }      // 0..3: 3001..3004
    QRadioButton* FormatButton(int i) const { return m_formats[i]; }  // 0..3: 3005..3008
    QCheckBox* StutterFix() const { return m_stutterFix; }
    QLabel* Logo() const { return m_logo; }

private:
    QRadioButton* m_rates[4] = {};
    QRadioButton* m_formats[4] = {};
    QCheckBox* m_stutterFix = nullptr;
    QLabel* m_logo = nullptr;
    SetupFormat m_format;
    int32_t m_divisor = 32;
};

// Centres the logo label horizontally in its dialog and keeps it near its template place.
void PlaceLogo(QWidget* dialog, QLabel* logo);

// Chooses the output format (the dialog over owner, or the profile with SkipSetup) and has the
// player open the output with it; a format that opened is stored. False: the program is ending;
// postQuit has been called on a cancel, and a failure to open has been shown.
bool ChooseAndOpenOutput(QWidget* owner, Player& player, const LaunchOptions& options,
                         const std::function<void()>& postQuit);

}  // namespace rdl
