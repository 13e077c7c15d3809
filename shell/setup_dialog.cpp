/*
 * Lets the user choose the sound format at start and opens the player's output with it.
 * ChooseAndOpenOutput takes the format from the profile or from a modal SetupDialog, whose
 * Initialise presets the buttons from the same profile keys and whose AcceptChoice turns them back
 * into a format. Result 1 means accepted; another result ends the attempt before the device is
 * touched.
 */
#include "shell/setup_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <iterator>

#include "ui/message_box.h"
#include "ui/profile.h"
#include "ui/window_utils.h"

namespace rdl {

namespace {

constexpr int TemplateWidth = 240;
constexpr int TemplateHeight = 152;
constexpr int Rates[4] = {11025, 22050, 33075, 44100};
// Control ids of template 3000: the stutter fix, then the rate and format buttons from the first.
constexpr int StutterFixId = 3043;
constexpr int FirstRateId = 3001;    // .. 3004
constexpr int FirstFormatId = 3005;  // .. 3008

}  // namespace

// Moves the logo relative to where it stands now, so its geometry and the dialog's size must be
// set first, and a second call would move it up again: a top edge at 45 goes to 25, then to 15.
void PlaceLogo(QWidget* dialog, QLabel* logo) {
    // Centred across the dialog, and halfway between its template place and a five-pixel margin
    // below the top edge.
    const int x = (dialog->width() - logo->width()) / 2;
    const int y = (5 + logo->y()) / 2;
    logo->move(std::max(0, x), std::max(0, y));
}

SetupDialog::SetupDialog(QWidget* owner) : QDialog(owner) {
    setObjectName("Setup");
    setWindowTitle("Rondelay/2 - Sound Setup");
    setModal(true);
    const QFont font = PmFont("8.Helv");
    setFont(font);
    const DialogUnits units(font, TemplateWidth, TemplateHeight);
    // The size has to be fixed before PlaceLogo runs, which centres the logo by the dialog's
    // width.
    setFixedSize(units.ClientSize());
    SetTemplateGroupBoxStyle(this);

    m_logo = new QLabel(this);
    m_logo->setObjectName("1000");
    const QPixmap logo(":/rondelay/logo1000.png");
    m_logo->setPixmap(logo);
    const QRect logoArea = units.Rect(7, 120, 233, 29);
    // The label takes the pixmap's own size, centred vertically in the template area; PlaceLogo
    // starts from this y.
    m_logo->setGeometry(logoArea.x(), logoArea.y() + (logoArea.height() - logo.height()) / 2, logo.width(),
                        logo.height());

    auto* notice1 = new QLabel("Output format for this session", this);
    units.Place(notice1, 5, 110, 120, 8);
    auto* notice2 = new QLabel("Choose, then Accept", this);
    notice2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    units.Place(notice2, 155, 110, 80, 8);

    auto* box = new QGroupBox(this);
    units.Place(box, 5, 60, 230, 50);
    auto* text = new QLabel(
        "This player is experimental software. It uses a very small buffer time to achieve fast "
        "response to the user's requests - however, it is more CPU intensive due to this.",
        this);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    units.Place(text, 10, 71, 220, 32);
    // Created after the box it overlaps: both are children of the dialog, and Qt stacks later
    // siblings on top.
    m_stutterFix = new QCheckBox("Stutter Fix (longer buffers)", this);
    m_stutterFix->setObjectName(QString::number(StutterFixId));
    units.Place(m_stutterFix, 14, 60, 130, 10);

    auto* sampling = new QGroupBox("Sampling", this);
    units.Place(sampling, 5, 5, 65, 50);
    auto* quality = new QGroupBox("Quality", this);
    units.Place(quality, 75, 5, 65, 50);
    static const char* RateTexts[4] = {"11.025 kHz", "22.050 kHz", "33.075 kHz", "44.100 kHz"};
    static const char* FormatTexts[4] = {"8 bit mono", "8 bit stereo", "16 bit mono", "16 bit stereo"};
    static const int Rows[4] = {38, 28, 18, 8};
    // As in the template, the buttons are siblings of their group boxes (so their texts are not
    // cut at the box's inner edge); each group is one exclusive set.
    auto* rateGroup = new QButtonGroup(this);
    // Radio buttons with the same parent exclude one another by default, so without separate
    // groups choosing a format would clear the chosen rate.
    auto* formatGroup = new QButtonGroup(this);
    // The index carries the meaning: m_rates[i] stands for Rates[i], and the formats run 8 bit
    // mono, 8 bit stereo, 16 bit mono, 16 bit stereo. Initialise and AcceptChoice both rely on
    // this order.
    for (int i = 0; i < 4; ++i) {
        m_rates[i] = new QRadioButton(RateTexts[i], this);
        m_rates[i]->setObjectName(QString::number(FirstRateId + i));
        units.Place(m_rates[i], 12, Rows[i], 57, 10);
        rateGroup->addButton(m_rates[i], i);
        m_formats[i] = new QRadioButton(FormatTexts[i], this);
        m_formats[i]->setObjectName(QString::number(FirstFormatId + i));
        units.Place(m_formats[i], 80, Rows[i], 59, 10);
        formatGroup->addButton(m_formats[i], i);
    }

    auto* accept = new QPushButton("Accept", this);
    accept->setObjectName("1");
    // Both buttons in one face: a serif Accept beside a sans Cancel looked like a fault.
    accept->setFont(PmFont("12.Helv Bold"));
    accept->setDefault(true);
    accept->setAutoDefault(true);
    units.Place(accept, 150, 33, 80, 20);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("2");
    cancel->setFont(PmFont("12.Helv Bold"));
    // Cancel does not become the default button when it gets the focus, so Enter still means
    // Accept there; Space presses Cancel.
    cancel->setAutoDefault(false);
    units.Place(cancel, 150, 9, 80, 20);
    connect(accept, &QPushButton::clicked, this, [this] { AcceptChoice(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(0); });  // Esc rejects, also 0

    // Tab follows the template: the two buttons, the stutter fix, then each group of radios.
    QWidget* order[] = {accept,     cancel,       m_stutterFix, m_rates[0],   m_rates[1],  m_rates[2],
                        m_rates[3], m_formats[0], m_formats[1], m_formats[2], m_formats[3]};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
    accept->setFocus();

    PlaceLogo(this, m_logo);
    // Comes last because it checks buttons that must already exist.
    Initialise();
}

void SetupDialog::Initialise() {
    const int32_t rate = ReadProfileInt("Freq", 11025, 22050, 44100);
    const int32_t bits = ReadProfileInt("Bits", 8, 16, 16);
    const int32_t channels = ReadProfileInt("Chan", 1, 2, 2);
    m_divisor = ReadProfileInt("ratefix", 16, 32, 48);
    // A rate between two choices selects the lower one: 32000 is below 33075 and gives index 1,
    // 22050 Hz.
    const int rateIndex = rate < 22050 ? 0 : rate < 33075 ? 1 : rate < 44100 ? 2 : 3;
    m_rates[rateIndex]->setChecked(true);
    const int formatIndex = bits < 16 ? (channels == 1 ? 0 : 1) : (channels == 1 ? 2 : 3);
    m_formats[formatIndex]->setChecked(true);
    // The box stands for a range of divisors, but AcceptChoice gives back just 20 or 32: a profile
    // value of 18 shows as checked and becomes 20 when accepted.
    m_stutterFix->setChecked(m_divisor <= 20);
}

void SetupDialog::AcceptChoice() {
    int32_t rate = 0;
    for (int i = 0; i < 4; ++i) {
        if (m_rates[i]->isChecked()) {
            rate = Rates[i];
            break;
        }
    }
    // Counted from 1 so that 0 can mean that no format is checked. Odd numbers are mono and
    // numbers below 3 are 8 bit: 16 bit mono is 3, which gives 16 bits and one channel.
    int format = 0;
    for (int i = 0; i < 4; ++i) {
        if (m_formats[i]->isChecked()) {
            format = i + 1;
            break;
        }
    }
    m_divisor = m_stutterFix->isChecked() ? 20 : 32;
    // A rate of 0 marks an incomplete choice, whether the rate or the format is missing; the
    // dialog then stays open.
    if (format == 0) rate = 0;
    m_format.rate = rate;
    m_format.bits = format < 3 ? 8 : 16;
    m_format.channels = (format % 2 == 1) ? 1 : 2;
    if (rate != 0) done(1);
}

// Returns true only when the output is open. A cancelled dialog calls postQuit; a device that
// fails to open shows a box instead and leaves the next step to the caller.
bool ChooseAndOpenOutput(QWidget* owner, Player& player, const LaunchOptions& options,
                         const std::function<void()>& postQuit) {
    SetupFormat format;
    int32_t bufferDivisor = 32;
    int result = 0;
    if (options.skipSetup) {
        format.rate = ReadProfileInt("Freq", 11025, 22050, 44100);
        format.bits = ReadProfileInt("Bits", 8, 16, 16);
        format.channels = ReadProfileInt("Chan", 1, 2, 2);
        bufferDivisor = ReadProfileInt("ratefix", 16, 32, 48);
        result = 1;
    } else {
        SetupDialog dialog(owner);
        CentreWindow(&dialog);
        result = RunDialog(dialog);
        if (result == 1) {
            // Read here because the dialog is destroyed at the end of this block.
            format = dialog.Format();
            bufferDivisor = dialog.Divisor();
        }
    }
    if (result != 1) {
        if (postQuit) postQuit();
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool started = player.OpenOutput(format, bufferDivisor, options.dynamicPriority != 0);
    // Restored before the error box can appear, so the user does not answer it under a wait
    // cursor.
    QApplication::restoreOverrideCursor();
    if (started) {
        // Stored only once the device has opened, so a format that failed does not replace the
        // stored one.
        WriteProfileInt("Freq", format.rate);
        WriteProfileInt("Bits", format.bits);
        WriteProfileInt("Chan", format.channels);
        return true;
    }
    // What failed in this system's words, then the device's own reason (the log keeps it too).
    ShowBox({"Rondelay Error", QString::fromStdString(player.OutputFailure()), BoxIcon::None, owner});
    return false;
}

}  // namespace rdl
