/*
 * Builds a fixed-size modal dialog with a logo, five lines of text and one button, then shows it
 * on request. The constructor does the whole layout in dialog units, which are tied to the
 * dialog's font, so the text and the window grow together. ShowAboutBox keeps the dialog on the
 * stack for one run, and the child widgets go with it.
 */
#include "shell/about_box.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "shell/program.h"
#include "shell/setup_dialog.h"
#include "ui/message_box.h"
#include "ui/window_utils.h"

namespace rdl {

namespace {

// The template's 132 units less the empty band that lay between the disclaimer and the button:
// every line keeps its place above the button, which stands centred at the bottom.
constexpr int TemplateWidth = 240;
constexpr int ButtonBand = 16;
constexpr int TemplateHeight = 132 - ButtonBand;

}  // namespace

AboutBox::AboutBox(QWidget* owner) : QDialog(owner) {
    setObjectName("About");
    setWindowTitle(ProgramTitle);
    setModal(true);
    const QFont font = PmFont("8.Helv");
    setFont(font);
    const DialogUnits units(font, TemplateWidth, TemplateHeight);
    setFixedSize(units.ClientSize());

    auto* logo = new QLabel(this);
    logo->setObjectName("1000");
    const QPixmap image(":/rondelay/logo1000.png");
    logo->setPixmap(image);
    const QRect logoArea = units.Rect(7, 105 - ButtonBand, 233, 29);
    // The image keeps its own pixel size; only its vertical place depends on the font, being
    // centred in the area the units give.
    logo->setGeometry(logoArea.x(), logoArea.y() + (logoArea.height() - image.height()) / 2, image.width(),
                      image.height());
    PlaceLogo(this, logo);

    struct Line {
        const char* text;
        int y, cy;
        bool centred;
        bool bold;
    };
    // Heights count from the bottom edge, so the lines run from top to bottom as y falls.
    const Line lines[] = {
        {ProgramTitle, 94, 9, true, true},
        {"A player for MOD tracker modules", 84, 9, true, false},
        {"Plays 4, 6 and 8 channel modules through a software mixer with echo, "
         "phased audio and a spectrum analyser.",
         62, 20, true, false},
        {"Tested on Debian 12 with Qt 6.4 and SDL 2.26", 52, 10, true, false},
        {"DISCLAIMER: BETA SOFTWARE - USE AT YOUR OWN RISK", 42, 10, true, true},
    };
    for (const Line& line : lines) {
        auto* label = new QLabel(line.text, this);
        label->setWordWrap(true);
        label->setAlignment((line.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        if (line.bold) {
            QFont bold = font;
            bold.setBold(true);
            label->setFont(bold);
        }
        // The lowest line ends at 42 - 16 = 26 units and the button's top is at 5 + 16 = 21, which
        // leaves a gap of 5.
        units.Place(label, 5, line.y - ButtonBand, 230, line.cy);
    }
    auto* ok = new QPushButton("&Ok", this);
    ok->setObjectName("1");
    ok->setFont(PmFont("10.System Proportional"));
    ok->setDefault(true);
    units.Place(ok, (TemplateWidth - 50) / 2, 5, 50, 16);
    // The result 0 carries no meaning here, as ShowAboutBox ignores it.
    connect(ok, &QPushButton::clicked, this, [this] { done(0); });
}

void ShowAboutBox(QWidget* owner) {
    AboutBox box(owner);
    CentreWindow(&box);
    RunDialog(box);
}

}  // namespace rdl
