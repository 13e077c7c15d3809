/*
 * Measures the screen, builds and places the program's windows, and maps template units, font
 * names and colour numbers to Qt's. StartPM fills the shared metrics that fitting and centring
 * read and the screen lookups fall back on, so it has to run once the QApplication exists and
 * before a window is fitted. CreateDialogWindow wraps a client in a DialogFrame, which
 * FitFrameToClient sizes around the client and menu bar. Placement reckons with outer sizes: a
 * hidden frame borrows its owner's decoration as an estimate, and CentreWindow and ShowBesideOwner
 * correct the position once the real one is known.
 */
#include "ui/window_utils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QTreeView>
#include <algorithm>
#include <vector>

// The compiled-in images live in a static library; naming their initialiser here links them.
static void InitImageResources() {
    // The macro declares an external function, so it must be expanded outside any namespace;
    // inside rdl the name would not link.
    Q_INIT_RESOURCE(rondelay_images);
}

namespace rdl {

namespace {

ScreenMetrics g_metrics;

}  // namespace

// Takes a snapshot: a later change of resolution or of the primary screen is not seen until this
// runs again. Without a primary screen the values ScreenMetrics starts with stay.
void StartPM() {
    InitImageResources();
    ScreenMetrics metrics;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        metrics.screenX = area.x();
        metrics.screenY = area.y();
        metrics.screenWidth = area.width();
        metrics.screenHeight = area.height();
    }
    // The probe is a widget, so this needs a running QApplication. Its height becomes the strip of
    // a frame that PlaceFrame keeps above the screen's lower edge.
    QMenuBar probe;
    metrics.frameExtraHeight = probe.sizeHint().height();
    metrics.frameExtraWidth = 0;
    g_metrics = metrics;
}

const ScreenMetrics& Metrics() {
    return g_metrics;
}

// The name reads "size.face": "9.WarpSans Bold" gives 9 points, loses its " Bold" to the weight,
// and WarpSans falls through to the sans-serif list. Without a dot, the whole name is the face at
// 8 points; a size that is not a positive number also leaves 8.
QFont PmFont(const std::string& pmName) {
    const QString name = QString::fromStdString(pmName);
    const int dot = name.indexOf('.');
    int points = 8;
    QString face = name;
    if (dot > 0) {
        bool ok = false;
        const int size = name.left(dot).toInt(&ok);
        if (ok && size > 0) points = size;
        face = name.mid(dot + 1);
    }
    const bool bold = face.endsWith(" Bold");
    if (bold) face.chop(5);
    QFont font;
    if (face == "System VIO" || face == "System Monospaced") {
        font.setFamilies({"Monospace", "DejaVu Sans Mono", "Nimbus Mono PS"});
        font.setStyleHint(QFont::Monospace);
    } else if (face.startsWith("Times")) {
        font.setFamilies({"Times New Roman", "Nimbus Roman", "Liberation Serif", "Times"});
        font.setStyleHint(QFont::Serif);
    } else {
        // Helv, WarpSans, System Proportional: the platform's sans-serif face.
        // Helvetica's metric twins first: the templates were measured with such narrow faces.
        font.setFamilies({"Helvetica", "Nimbus Sans", "Liberation Sans", "Arial"});
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

void GiveFileDialogRoom(QWidget* dialog) {
    const QFontMetrics metrics(dialog->font());
    // Room for about 150 average characters by 32 lines, cut below to nine tenths of the dialog's
    // screen so that the minimum size can always be met there.
    QSize wanted(metrics.averageCharWidth() * 150, metrics.lineSpacing() * 32);
    if (const QScreen* screen = dialog->screen())
        wanted = wanted.boundedTo(screen->availableGeometry().size() * 9 / 10);
    // A minimum: the dialog takes back the size it had last time, which may be the small one.
    dialog->setMinimumSize(wanted);
    dialog->resize(dialog->sizeHint().expandedTo(wanted));
    // The detail view fixed its column widths when it was made, at the small first size: each
    // column takes what its texts need, the last one the rest.
    for (QTreeView* view : dialog->findChildren<QTreeView*>()) {
        QHeaderView* header = view->header();
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setStretchLastSection(true);
    }
}

// Accepts -2 to 15; any other number gives black, as -1 and 7 do.
QColor PmColour(int index) {
    switch (index) {
        case -1:
            return QColor(0, 0, 0);
        case -2:
            return QColor(255, 255, 255);
        case 0:
            return QColor(255, 255, 255);  // CLR_BACKGROUND
        case 1:
            return QColor(0, 0, 255);
        case 2:
            return QColor(255, 0, 0);
        case 3:
            return QColor(255, 0, 255);
        case 4:
            return QColor(0, 255, 0);
        case 5:
            return QColor(0, 255, 255);
        case 6:
            return QColor(255, 255, 0);
        case 7:
            return QColor(0, 0, 0);  // CLR_NEUTRAL
        case 8:
            return QColor(128, 128, 128);
        case 9:
            return QColor(0, 0, 128);
        case 10:
            return QColor(128, 0, 0);
        case 11:
            return QColor(128, 0, 128);
        case 12:
            return QColor(0, 128, 0);
        case 13:
            return QColor(0, 128, 128);
        case 14:
            return QColor(128, 128, 0);
        case 15:
            return QColor(204, 204, 204);
        default:
            return QColor(0, 0, 0);
    }
}

// Keeps the summed advance of the letters instead of their average, so that X divides only once
// and loses no fraction early. The lower bounds (one pixel a letter, one pixel a line) keep the
// units from collapsing to zero with a font that measures as nothing.
DialogUnits::DialogUnits(const QFont& font, int templateWidth, int templateHeight)
    : m_templateWidth(templateWidth), m_templateHeight(templateHeight) {
    const QFontMetrics metrics(font);
    // The average character width is measured over the 52 letters, as dialog layouts do: the
    // font's own average advance is narrower than real text and leaves labels clipped.
    m_letterAdvance =
        std::max(52, metrics.horizontalAdvance(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")));
    m_lineHeight = std::max(1, metrics.height());
}

// A horizontal unit is a quarter of the average letter width. With the 52 letters measuring 364
// pixels (7 each), 40 units give 40 * 364 / 208 = 70 pixels.
int DialogUnits::X(int du) const {
    return du * m_letterAdvance / (4 * 52);
}
// A vertical unit is an eighth of the line height: with 16-pixel lines, 12 units give 24 pixels.
int DialogUnits::Y(int du) const {
    return du * m_lineHeight / 8;
}

QSize DialogUnits::ClientSize() const {
    return QSize(X(m_templateWidth), Y(m_templateHeight));
}

// Template y counts upwards from the bottom edge, Qt's downwards from the top: in a template 100
// units high, a control at y 10 with height 20 spans Y(70) to Y(90). The edges are converted first
// and subtracted afterwards, so controls that touch in the template still touch in pixels,
// whatever the rounding.
QRect DialogUnits::Rect(int x, int y, int cx, int cy) const {
    const int left = X(x);
    const int right = X(x + cx);
    const int top = Y(m_templateHeight - y - cy);
    const int bottom = Y(m_templateHeight - y);
    return QRect(left, top, right - left, bottom - top);
}

void DialogUnits::Place(QWidget* control, int x, int y, int cx, int cy) const {
    if (control != nullptr) control->setGeometry(Rect(x, y, cx, cy));
}

DialogFrame::DialogFrame(QWidget* owner, CloseBehaviour behaviour)
    : QWidget(owner, Qt::Window), m_behaviour(behaviour) {
    if (behaviour == CloseBehaviour::TopLevel) SetFixedFrameFlags(this);
    // The exit is queued, so the close handler that calls this finishes before the event loop is
    // told to stop.
    onQuit = [] {
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    };
}

// The frame becomes the client's Qt parent and so deletes it with itself. Reparenting hides a
// widget, hence the explicit show().
void DialogFrame::SetClient(QWidget* client) {
    m_client = client;
    if (client != nullptr) {
        client->setParent(this);
        client->show();
    }
    LayOutChildren(true);
}

void DialogFrame::SetMenuBar(QMenuBar* menuBar) {
    m_menuBar = menuBar;
    if (menuBar != nullptr) {
        menuBar->setParent(this);
        menuBar->show();
    }
    LayOutChildren(true);
}

// Stacks the menu bar above the client without touching the frame's own size. The bar takes the
// client's width, or the frame's when there is no client.
void DialogFrame::LayOutChildren(bool clientVisible) {
    const int menuHeight = m_menuBar != nullptr ? m_menuBar->sizeHint().height() : 0;
    const int clientWidth = m_client != nullptr ? m_client->width() : this->width();
    if (m_menuBar != nullptr) m_menuBar->setGeometry(0, 0, clientWidth, menuHeight);
    if (m_client != nullptr) {
        m_client->move(0, menuHeight);
        m_client->setVisible(clientVisible);
    }
}

// A top-level frame saves before it asks to quit and is not deleted here. A tool window reports
// through onDestroy while the frame and its client still exist, which ToolFrame needs to store the
// place; deleteLater puts the destruction off until this handler has returned.
void DialogFrame::closeEvent(QCloseEvent* event) {
    if (m_behaviour == CloseBehaviour::TopLevel) {
        if (onSave) onSave();
        event->accept();
        if (onQuit) onQuit();
        return;
    }
    if (onDestroy) onDestroy();
    event->accept();
    deleteLater();
}

// Leaves out the maximise button. Changing the flags of a window hides it, so this belongs before
// show().
void SetFixedFrameFlags(QWidget* frame) {
    if (frame == nullptr) return;
    frame->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
}

// The owner decides what closing means: a frame without one ends the program, one with an owner
// deletes only itself. Both the menu bar and the client must be in before the fit, which adds up
// their sizes. The frame is returned hidden.
DialogFrame* CreateDialogWindow(QWidget* owner, const QString& title, QWidget* client, QMenuBar* menuBar) {
    auto* frame = new DialogFrame(owner, owner == nullptr ? CloseBehaviour::TopLevel : CloseBehaviour::ToolWindow);
    frame->setWindowTitle(title);
    if (menuBar != nullptr) frame->SetMenuBar(menuBar);
    frame->SetClient(client);
    FitFrameToClient(frame, true);
    return frame;
}

namespace {

// Moves and sizes a frame whose top edge stays where it is, then keeps it on the screen: a top
// edge above the screen comes down to the screen's top, one below the screen comes back up.
// Worked in 64 bits: a frame may stand anywhere when this is called.
void PlaceFrame(QWidget* frame, int width, int height) {
    // Only the primary screen as StartPM measured it counts here, so a frame standing on another
    // screen can be pulled over; ToolFrame::SetUp moves a restored window back after its fit.
    const ScreenMetrics& m = Metrics();
    int64_t x = frame->x();
    int64_t y = frame->y();
    const int64_t menuHeight = std::max(1, m.frameExtraHeight);
    const int64_t top = m.screenY;
    const int64_t left = m.screenX;
    if (y < top) {
        y = top;
    } else if (y > top + m.screenHeight - menuHeight) {
        // Leaves a strip as high as the menu bar in sight: on a screen of 1080 pixels starting at
        // 0, with a 25-pixel menu, y stops at 1055.
        y = top + m.screenHeight - menuHeight;
    }
    if (x + width > left + m.screenWidth) {
        // A frame reaching past the right edge is pulled back until it ends there: 400 wide at x
        // 1700 on a 1920-pixel screen moves to 1520.
        x = left + m.screenWidth - width;
    } else if (x + width < left) {
        x = left + m.frameExtraWidth - width;
    }
    // The fixed size also binds later resize() calls, so a frame changes size only through another
    // fit.
    frame->setFixedSize(width, height);
    frame->move(static_cast<int>(x), static_cast<int>(y));
}

}  // namespace

// With full false the frame shrinks to its menu bar and the client is hidden, but the client keeps
// its size, so a later full fit can bring the frame back to it.
void FitFrameToClient(DialogFrame* frame, bool full) {
    if (frame == nullptr) return;
    QWidget* client = frame->Client();
    const QSize clientSize = client != nullptr ? client->size() : QSize(0, 0);
    const int menuHeight = frame->MenuBar() != nullptr ? frame->MenuBar()->sizeHint().height() : 0;
    const int width = clientSize.width() + Metrics().frameExtraWidth;
    const int height = (full ? clientSize.height() : 0) + menuHeight;
    PlaceFrame(frame, width, height);
    frame->LayOutChildren(full);
    if (client != nullptr) client->resize(clientSize);
}

// The client must have its new size before the fit, which reads it from there. A client whose
// direct parent is not a DialogFrame is resized alone.
void ResizeClient(QWidget* client, int width, int height) {
    if (client == nullptr) return;
    client->setFixedSize(width, height);
    auto* frame = qobject_cast<DialogFrame*>(client->parentWidget());
    if (frame != nullptr) FitFrameToClient(frame, true);
}

void CentreWindow(QWidget* frame) {
    if (frame == nullptr) return;
    const ScreenMetrics& m = Metrics();
    const auto centre = [frame, &m](QSize size) {
        frame->move(m.screenX + (m.screenWidth - size.width()) / 2, m.screenY + (m.screenHeight - size.height()) / 2);
    };
    // Centring once before show() keeps the window from appearing elsewhere first; a hidden one
    // can only offer its size without decoration.
    const QSize before = frame->isVisible() ? frame->frameGeometry().size() : frame->size();
    centre(before);
    frame->show();
    // The decoration is known only once the window is shown; centre the whole frame.
    if (frame->frameGeometry().size() != before) centre(frame->frameGeometry().size());
    frame->raise();
    frame->activateWindow();
}

// For a window that is already open show() changes nothing; raising and activating are what bring
// it to the front.
void ShowAndActivate(QWidget* frame) {
    if (frame == nullptr) return;
    frame->show();
    frame->raise();
    frame->activateWindow();
}

namespace {

// The smallest part of a frame that must lie on a screen for the user to reach it with the mouse.
constexpr int kGripWidth = 48;
constexpr int kGripHeight = 24;
// Steps between windows that find no free place and are laid over each other.
constexpr int kCascadeStep = 24;

// Never returns an empty list: KeepOnScreen dereferences the nearest area without a check and
// depends on this fallback.
QList<QRect> ScreenAreas() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (!screen->availableGeometry().isEmpty()) areas << screen->availableGeometry();
    }
    if (areas.isEmpty()) {
        const ScreenMetrics& m = Metrics();
        areas << QRect(m.screenX, m.screenY, m.screenWidth, m.screenHeight);
    }
    return areas;
}

// The area of the screen the window is on; a null window, or a screen without a usable area, gives
// the primary screen's from StartPM.
QRect AreaOf(const QWidget* window) {
    const QScreen* screen = window != nullptr ? window->screen() : nullptr;
    if (screen != nullptr && !screen->availableGeometry().isEmpty()) return screen->availableGeometry();
    const ScreenMetrics& m = Metrics();
    return QRect(m.screenX, m.screenY, m.screenWidth, m.screenHeight);
}

// The title bar and border the window manager puts around a shown window.
QMargins Decoration(const QWidget* window) {
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    // Each side is held to 0..200 pixels, so an odd geometry from the window system can shift a
    // placement by no more than that.
    const auto side = [](int pixels) { return std::clamp(pixels, 0, 200); };
    return QMargins(side(inner.left() - outer.left()), side(inner.top() - outer.top()),
                    side(outer.right() - inner.right()), side(outer.bottom() - inner.bottom()));
}

// The parent may be a widget deep inside a window, so the owner is the top-level window around it.
// The frame itself must not be null.
QWidget* OwnerOf(const QWidget* frame) {
    QWidget* parent = frame->parentWidget();
    return parent != nullptr ? parent->window() : nullptr;
}

// A hidden frame has no decoration yet; it will get what its owner has.
QMargins ExpectedDecoration(const QWidget* frame) {
    if (frame->isVisible()) return Decoration(frame);
    const QWidget* owner = OwnerOf(frame);
    return owner != nullptr && owner->isVisible() ? Decoration(owner) : QMargins();
}

// An upper limit below the lower one is raised to it, because std::clamp is undefined for reversed
// limits. So a 2000-pixel frame on a 1920-pixel area starting at 0 has limits 0 and -80 and lands
// at 0, its left edge in sight.
int64_t Clamp64(int64_t value, int64_t low, int64_t high) {
    return std::clamp(value, low, std::max(low, high));
}

// The corner that puts a frame of this outer size inside the area, as far as it fits.
QPoint Inside(QPoint at, QSize outer, const QRect& area) {
    const int64_t x = Clamp64(at.x(), area.left(), int64_t{area.left()} + area.width() - outer.width());
    const int64_t y = Clamp64(at.y(), area.top(), int64_t{area.top()} + area.height() - outer.height());
    return QPoint(static_cast<int>(x), static_cast<int>(y));
}

}  // namespace

QSize ExpectedOuterSize(const QWidget* frame) {
    return frame != nullptr ? frame->size().grownBy(ExpectedDecoration(frame)) : QSize();
}

// Sizes are at least 1, so the result is never empty; StoredWindowPos relies on that, as an empty
// rectangle there means that nothing usable is stored.
QRect SaneWindowRect(int64_t x, int64_t y, int64_t width, int64_t height) {
    const auto position = [](int64_t v) {
        return static_cast<int>(std::clamp<int64_t>(v, -kMaxWindowCoordinate, kMaxWindowCoordinate));
    };
    const auto size = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 1, kMaxWindowSize)); };
    return QRect(position(x), position(y), size(width), size(height));
}

// Returns the place unchanged (apart from the sane range) when a grip of the frame shows on one
// screen, and otherwise moves the whole frame onto the nearest one. On a screen 1920 wide, a
// 400-pixel frame at x 1800 shows 120 pixels and stays; at x 1900 it shows only 20 and goes to
// 1520.
QPoint KeepOnScreen(QPoint at, QSize outerSize) {
    const QRect sane = SaneWindowRect(at.x(), at.y(), outerSize.width(), outerSize.height());
    const QList<QRect> areas = ScreenAreas();
    const QRect* nearest = nullptr;
    int64_t nearestDistance = 0;
    for (const QRect& area : areas) {
        const QRect seen = sane.intersected(area);
        // A frame smaller than the grip has to be wholly in sight along that side. The grip must
        // lie on a single screen: parts on two screens are not added up.
        if (seen.width() >= std::min(sane.width(), kGripWidth) && seen.height() >= std::min(sane.height(), kGripHeight))
            return sane.topLeft();
        // The gap between frame and area along each axis (0 where they overlap).
        const int64_t dx =
            std::max<int64_t>({0, int64_t{area.left()} - sane.right(), int64_t{sane.left()} - area.right()});
        const int64_t dy =
            std::max<int64_t>({0, int64_t{area.top()} - sane.bottom(), int64_t{sane.top()} - area.bottom()});
        // Squared distances order the screens just as real ones would, so no root is taken. On a
        // tie the screen listed first wins.
        const int64_t distance = dx * dx + dy * dy;
        if (nearest == nullptr || distance < nearestDistance) {
            nearest = &area;
            nearestDistance = distance;
        }
    }
    return Inside(sane.topLeft(), sane.size(), *nearest);
}

void PlaceBesideOwner(QWidget* frame) {
    if (frame == nullptr) return;
    const QSize outer = ExpectedOuterSize(frame);
    const QWidget* owner = OwnerOf(frame);
    if (owner == nullptr || !owner->isVisible()) {
        const QRect area = AreaOf(frame);
        // Without a visible owner the frame goes to the area's lower left corner. QRect's bottom()
        // is the last row inside, hence the + 1.
        frame->move(Inside(QPoint(area.left(), area.bottom() + 1 - outer.height()), outer, area));
        return;
    }
    const QRect area = AreaOf(owner);
    // The owner has to come first: its sides are tried before those of the other windows, and the
    // cascade at the end starts from taken[0].
    std::vector<QRect> taken{owner->frameGeometry()};
    for (const QWidget* other : owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The frame itself is left out because ShowBesideOwner may place it a second time when it
        // is already visible, and it would then block its own place.
        if (other != frame && other->isWindow() && other->isVisible()) taken.push_back(other->frameGeometry());
    }
    const int w = outer.width();
    const int h = outer.height();
    // Eight places around each window are tried, and the first that lies wholly in the area and
    // overlaps nothing wins. For an owner at 100,100 of 600 x 400 and a frame of 300 x 200, the
    // first is 700,100 and the second 700,300.
    for (const QRect& a : taken) {
        // Right, below, left, above; each first along the neighbour's top or left edge.
        const QPoint candidates[] = {
            {a.right() + 1, a.top()},   {a.right() + 1, a.bottom() + 1 - h},
            {a.left(), a.bottom() + 1}, {a.right() + 1 - w, a.bottom() + 1},
            {a.left() - w, a.top()},    {a.left() - w, a.bottom() + 1 - h},
            {a.left(), a.top() - h},    {a.right() + 1 - w, a.top() - h},
        };
        for (const QPoint& at : candidates) {
            const QRect place(at, outer);
            if (!area.contains(place)) continue;
            if (std::none_of(taken.begin(), taken.end(), [&place](const QRect& t) { return t.intersects(place); })) {
                frame->move(at);
                return;
            }
        }
    }
    // No free place: beside the owner, each further window one step down and to the right.
    const int step = kCascadeStep * static_cast<int>(taken.size() - 1);
    // The first window besides the owner gets step 0, and with two others open the step is 48
    // pixels. Inside then pulls the frame back into the area, which may lay it over the owner.
    frame->move(Inside(QPoint(taken[0].right() + 1 + step, taken[0].top() + step), outer, area));
}

void ShowBesideOwner(QWidget* frame) {
    if (frame == nullptr) return;
    // Must be read before show(): afterwards ExpectedDecoration would measure the frame itself.
    // When the estimate proves wrong, the search runs again with the real outer size, as a place
    // that fitted before may now overlap.
    const QMargins expected = ExpectedDecoration(frame);
    PlaceBesideOwner(frame);
    frame->show();
    if (Decoration(frame) != expected) PlaceBesideOwner(frame);
    frame->raise();
    frame->activateWindow();
}

// A style sheet reaches the window's children too, so one call covers every group box, radio
// button and check box in it. The half-em top margin is where the group title sits, over the
// border line.
void SetTemplateGroupBoxStyle(QWidget* window) {
    if (window == nullptr) return;
    window->setStyleSheet(
        "QGroupBox { border: 1px solid #808080; border-right-color: #ffffff; border-bottom-color: #ffffff;"
        " margin-top: 0.5em; padding-top: 0px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 5px;"
        " padding: 0px 2px; }"
        "QRadioButton, QCheckBox { spacing: 3px; }");
}

// Version 20.45 gives "9.WarpSans Bold", 20.30 gives "8.Helv". PmFont draws both from the same
// sans-serif list, so what differs on the screen is 9 points bold against 8 points plain.
std::string SmallFontName(int majorVersion, int minorVersion) {
    return (majorVersion > 20 || minorVersion >= 40) ? "9.WarpSans Bold" : "8.Helv";
}

void SetSmallFont(QWidget* window) {
    if (window != nullptr) window->setFont(PmFont(SmallFontName()));
}

int SbQueryPos(const QScrollBar* bar) {
    return bar != nullptr ? bar->value() : 0;
}

// The position is carried over into the new range as far as it fits: 80 ends at 50 when the range
// becomes 0..50.
bool SbSetRange(QScrollBar* bar, int first, int last) {
    if (bar == nullptr) return false;
    const int pos = SbQueryPos(bar);
    bar->setRange(first, last);
    bar->setValue(pos);
    return true;
}

// True only says that there is a bar; Qt bounds the position to the range, so it may differ from
// pos.
bool SbSetPos(QScrollBar* bar, int pos) {
    if (bar == nullptr) return false;
    bar->setValue(pos);
    return true;
}

// Returns where the bar really came to rest: asking for 130 in a range of 0..100 gives 100.
// Without a bar the answer is 0.
int SbSetPosAndQuery(QScrollBar* bar, int pos) {
    SbSetPos(bar, pos);
    return SbQueryPos(bar);
}

// A delta of 0 only reads the position. Steps past either end stop there: from 95, a delta of 10
// in 0..100 gives 100.
int SbMoveBy(QScrollBar* bar, int delta) {
    if (delta != 0) SbSetPos(bar, SbQueryPos(bar) + delta);
    return SbQueryPos(bar);
}

// Built on first use and then kept, so the first call must come after StartPM has registered the
// images; an earlier one would fix the pointing hand for the whole run. The hot spot is the pixel
// at 1,1.
const QCursor& CustomPointer() {
    static const QCursor pointer = [] {
        QPixmap image(":/rondelay/pointer3044.png");
        if (image.isNull()) return QCursor(Qt::PointingHandCursor);
        return QCursor(image, 1, 1);
    }();
    return pointer;
}

// Also built on first use, since a QCursor needs the application object to exist.
const QCursor& ArrowPointer() {
    static const QCursor pointer(Qt::ArrowCursor);
    return pointer;
}

}  // namespace rdl
