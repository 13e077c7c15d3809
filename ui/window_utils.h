// What every window of the program shares: the conversion of dialog templates into widget
// geometry, the standard frame around a template client with its two close behaviours, fitting
// and resizing frames, centring, fonts and colours named as the templates name them, the slider
// (scroll bar) wrappers, the cached screen metrics and the two mouse pointers.
#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

class QMenuBar;
class QScrollBar;

namespace rdl {

// The screen size and the height and width a frame adds to its client (menu bar and border;
// the title bar belongs to the window manager here). Cached by StartPM.
struct ScreenMetrics {
    int32_t screenX = 0, screenY = 0;  // top left of the available screen area
    int32_t screenWidth = 1024;
    int32_t screenHeight = 768;
    int32_t frameExtraHeight = 0;  // the menu bar's height
    int32_t frameExtraWidth = 0;
};

// Caches the screen metrics and makes the compiled-in images available. Call once after the
// QApplication exists.
void StartPM();
const ScreenMetrics& Metrics();

// Fonts and colours by the names the templates use: "8.Helv", "9.WarpSans Bold",
// "8.System VIO", "12.Times New Roman Bold", "12.Helv Bold", "10.System Proportional".
QFont PmFont(const std::string& pmName);
// PM colour indices (CLR_BLACK -1, CLR_WHITE -2, CLR_BLUE 1 ... CLR_PALEGRAY 15).
// Room for a file dialog's columns (name, size, type, date) at any scale: about 150 characters
// by 32 lines of its font, or the size it asks for when that is larger.
void GiveFileDialogRoom(QWidget* dialog);

QColor PmColour(int index);

// Converts a dialog template's units into pixels for one template font: x px = du x average
// character width / 4, y px = du x line height / 8, with the template's lower-left origin flipped
// to the top left of the client. Edges are converted, not sizes, so neighbours never gap.
class DialogUnits {
public:
    DialogUnits(const QFont& font, int templateWidth, int templateHeight);
    int X(int du) const;                             // horizontal units to pixels
    int Y(int du) const;                             // vertical units to pixels
    QSize ClientSize() const;                        // the whole template
    QRect Rect(int x, int y, int cx, int cy) const;  // a control's rectangle, Qt coordinates
    void Place(QWidget* control, int x, int y, int cx, int cy) const;

private:
    int m_letterAdvance;  // pixels of the 52 letters a..z A..Z: 52 average characters
    int m_lineHeight;
    int m_templateWidth;
    int m_templateHeight;
};

enum class CloseBehaviour {
    TopLevel,    // Close saves (onSave) and ends the program (onQuit)
    ToolWindow,  // Close lets the client forget the window (onDestroy), then the frame is deleted
};

// The standard frame: an optional menu bar on top of the client widget, sized to fit it.
class DialogFrame : public QWidget {
    Q_OBJECT

public:
    DialogFrame(QWidget* owner, CloseBehaviour behaviour);

    void SetClient(QWidget* client);  // reparents the client into the frame
    QWidget* Client() const { return m_client; }
    void SetMenuBar(QMenuBar* menuBar);  // reparents the menu bar into the frame
    QMenuBar* MenuBar() const { return m_menuBar; }
    CloseBehaviour Behaviour() const { return m_behaviour; }
    // Lays out menu bar and client for the frame's present size (used by the fit functions).
    void LayOutChildren(bool clientVisible);

    std::function<void()> onSave;     // top level: write the settings before the program ends
    std::function<void()> onQuit;     // top level: end the loop (default: a queued quit)
    std::function<void()> onDestroy;  // tool window: store position, forget the window; may run twice

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CloseBehaviour m_behaviour;
    QWidget* m_client = nullptr;
    QMenuBar* m_menuBar = nullptr;
};

// The frame of a window with a fixed size: title bar, system menu, minimise and close buttons;
// no maximise button. Call before the frame is first shown.
void SetFixedFrameFlags(QWidget* frame);

// Builds the frame around a template client: owner nullptr gives a top-level window that ends
// the program on Close; any other owner gives a tool window owned by it that only closes itself.
// The frame is fitted to the client and left hidden.
DialogFrame* CreateDialogWindow(QWidget* owner, const QString& title, QWidget* client, QMenuBar* menuBar = nullptr);

// Sizes the frame around its client (full) or down to its menu bar (the mini window), keeping
// the top edge in place and the frame on the screen.
void FitFrameToClient(DialogFrame* frame, bool full);
// Gives the client a new size in pixels and fits its frame around it the same way.
void ResizeClient(QWidget* client, int width, int height);
// Centres the frame on the screen, then shows and activates it.
void CentreWindow(QWidget* frame);
// Shows the frame, brings it to the top and activates it (also how an open window is brought
// to the front when it is asked for again).
void ShowAndActivate(QWidget* frame);

// Where windows go when they open. Stored positions come from a file anyone can edit and from
// screens that may be gone; X keeps coordinates in 16 bits, so larger values wrap around.
constexpr int kMaxWindowCoordinate = 30000;  // positions in -30000 .. 30000
constexpr int kMaxWindowSize = 16384;        // sizes in 1 .. 16384
// A stored rectangle in range: each value clamped before anything is computed with it.
QRect SaneWindowRect(int64_t x, int64_t y, int64_t width, int64_t height);
// The top-left corner for a frame of the given outer size: kept as it is while a usable part of
// the frame lies on some screen, else moved wholly onto the nearest screen.
QPoint KeepOnScreen(QPoint at, QSize outerSize);
// The frame's size with the window manager's title bar and border: measured on a shown frame,
// taken from the owner for a hidden one.
QSize ExpectedOuterSize(const QWidget* frame);
// Moves a tool window that has no stored place beside its owner (the main window): at the first
// of the owner's sides, then of the other open tool windows' sides, where it lies wholly on the
// owner's screen and covers no other window of the owner. The window manager's title bar and
// border count; a hidden frame's are taken to be the owner's. Without a shown owner the frame
// goes to the lower left corner of the screen. Call once the frame has its final size.
void PlaceBesideOwner(QWidget* frame);
// PlaceBesideOwner, then shows and activates the frame; placed again if its decoration, known
// only now, differs from the owner's.
void ShowBesideOwner(QWidget* frame);

// Draws the group boxes inside a template window as the templates show them: an etched frame
// with the title standing on its top line.
void SetTemplateGroupBoxStyle(QWidget* window);

// The small window font, chosen by the system version (here always the later one).
std::string SmallFontName(int majorVersion = 20, int minorVersion = 45);
void SetSmallFont(QWidget* window);

// The slider wrappers (vertical QScrollBar, 0 at the top).
int SbQueryPos(const QScrollBar* bar);
bool SbSetRange(QScrollBar* bar, int first, int last);  // keeps the position
bool SbSetPos(QScrollBar* bar, int pos);
int SbSetPosAndQuery(QScrollBar* bar, int pos);  // the position the bar accepted
int SbMoveBy(QScrollBar* bar, int delta);        // the new position

// The program's own pointer (image 3044) and the system arrow.
const QCursor& CustomPointer();
const QCursor& ArrowPointer();

}  // namespace rdl
