#include "displays/wave_window.h"

#include "engine/song.h"
#include "ui/profile.h"
#include "ui/window_utils.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>

#include <algorithm>

namespace rdl {

namespace {

// A sunken border `width` pels wide around the rectangle (Qt coordinates, the border outside it):
// dark grey on the top and left, white on the bottom and right.
void DrawSunkenBorder(QPainter& painter, const QRect& inner, int width) {
    const QColor dark = PmColour(8);
    const QColor light = PmColour(-2);
    const QRect outer = inner.adjusted(-width, -width, width, width);
    painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), width), dark);
    painter.fillRect(QRect(outer.left(), outer.top(), width, outer.height()), dark);
    painter.fillRect(QRect(outer.left() + width, inner.bottom() + 1, outer.width() - width, width), light);
    painter.fillRect(QRect(inner.right() + 1, outer.top() + width, width, outer.height() - width), light);
}

// The pels that differ between two pictures of a pane, in the image's coordinates (row 0 at the
// top); empty when none does.
QRect ChangedPels(const uint8_t* before, const uint8_t* after) {
    int left = kPaneWidth, right = -1, top = kPaneHeight, bottom = -1;
    for (int y = 0; y < kPaneHeight; ++y) {
        const uint8_t* a = before + size_t(y) * kPaneWidth;
        const uint8_t* b = after + size_t(y) * kPaneWidth;
        if (std::equal(a, a + kPaneWidth, b)) continue;
        const int row = kPaneHeight - 1 - y;
        top = std::min(top, row);
        bottom = std::max(bottom, row);
        int first = 0;
        while (a[first] == b[first]) ++first;
        int last = kPaneWidth - 1;
        while (a[last] == b[last]) --last;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

WaveClient::WaveClient(WaveDisplay& display) : m_display(display) {
    setObjectName("Waves");
    setMouseTracking(true);
    // The paint covers its whole rectangle: the frame's background need not be painted under it.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

QRect WaveClient::PaneRect(int c) const {
    const WavePane& p = m_display.m_panes[size_t(c)];
    return QRect(p.x, height() - p.y - kPaneHeight, kPaneWidth, kPaneHeight);
}

void WaveClient::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Only the margins are filled: a fill costs as much as the images it would lie under.
    QRegion margins = event->region();
    for (int c = 0; c < kPaneCount; ++c) margins -= PaneRect(c);
    for (const QRect& r : margins) painter.fillRect(r, palette().window());
    for (int c = 0; c < kPaneCount; ++c) {
        const QRect target = PaneRect(c);
        if (!event->region().intersects(target.adjusted(-2, -2, 2, 2))) continue;
        painter.drawImage(target, m_display.ScreenImage(c));
        DrawSunkenBorder(painter, target, 2);
    }
}

void WaveClient::mouseMoveEvent(QMouseEvent* event) {
    m_display.MouseMove(ToPaneSpace(event->position().toPoint()), event->modifiers() == Qt::NoModifier);
    QWidget::mouseMoveEvent(event);
}

void WaveClient::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
        if (m_display.Click(ToPaneSpace(event->position().toPoint())))
            event->accept();
        else
            event->ignore();
        return;
    }
    QWidget::mousePressEvent(event);
}

void WaveClient::contextMenuEvent(QContextMenuEvent* event) {
    // A mouse-opened menu takes its pane from where the button went down (a move event may
    // not have arrived there first); from the keyboard it uses the last pointer position.
    if (event->reason() == QContextMenuEvent::Mouse) m_display.MouseMove(ToPaneSpace(event->pos()), true);
    if (m_display.m_overPane) m_display.PopupMenu(m_display.m_lastPointer);
    event->accept();
}

void WaveClient::leaveEvent(QEvent* event) {
    m_display.m_overPane = false;
    QWidget::leaveEvent(event);
}

WaveDisplay::WaveDisplay(Song& engine, QWidget* owner)
    : m_engine(engine),
      m_life(owner, {"Rondelay WaveDisplay", "Error creating Waves window", "WavPos1"},
             {.makeClient = [this] { return MakeClient(); },
              .created = [this](DialogFrame& frame) { Created(frame); },
              .fit = [this](DialogFrame& frame) { Fit(frame); },
              .forget = [this] { Destroyed(); }}) {
    QList<QRgb> colours;
    for (const Rgb& c : m_palette) colours.push_back(qRgb(c.red, c.green, c.blue));
    for (int c = 0; c < kPaneCount; ++c) {
        m_images[size_t(c)] = QImage(kPaneWidth, kPaneHeight, QImage::Format_Indexed8);
        m_images[size_t(c)].setColorTable(colours);
        CopyPaneToImage(c);
    }
}

WaveDisplay::~WaveDisplay() {
    Close();
}

QWidget* WaveDisplay::MakeClient() {
    auto* client = new WaveClient(*this);
    client->resize(kWaveClientWidth, kWaveClientHeight);
    m_client = client;
    return client;
}

void WaveDisplay::Created(DialogFrame& frame) {
    // A fixed-size frame with title bar, system menu and a minimise button, no maximise.
    frame.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint);
    // WM_CREATE: the menu and the pointer flag.
    BuildMenu();
    m_overPane = false;
}

void WaveDisplay::Fit(DialogFrame& frame) {
    ResizeClient(m_client.data(), kWaveClientWidth, kWaveClientHeight);
    FitFrameToClient(&frame, true);
    frame.setBackgroundRole(QPalette::Window);
    frame.setAutoFillBackground(true);
}

void WaveDisplay::Destroyed() {
    m_frameRequest.Cancel();
    m_unshown.fill(QRect());
    if (m_overPane && m_client) m_client->setCursor(ArrowPointer());
    m_overPane = false;
    delete m_menu.data();
    m_menu = nullptr;
    m_menuItems.fill(nullptr);
}

void WaveDisplay::BuildMenu() {
    struct Item {
        int id;
        const char* text;
    };
    static constexpr Item kItems[9] = {
        {WaveStyleFirst, "&Line"},      {WaveStyleFirst + 1, "&Solid"}, {WaveStyleFirst + 2, "&Wave"},
        {WaveStyleFirst + 3, "&Pixel"}, {WavePanFirst, "Mute"},         {WavePanFirst + 1, "Left"},
        {WavePanFirst + 2, "Middle"},   {WavePanFirst + 3, "Right"},    {WavePanFirst + 4, "Wide"},
    };
    auto* menu = new QMenu(m_client.data());
    for (int i = 0; i < 9; ++i) {
        if (kItems[i].id == WavePanFirst) menu->addSeparator();  // the pan items' column
        QAction* action = menu->addAction(QString::fromLatin1(kItems[i].text));
        action->setData(kItems[i].id);
        action->setCheckable(true);
        m_menuItems[size_t(i)] = action;
    }
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this] { InitMenu(); });
    QObject::connect(menu, &QMenu::aboutToHide, menu, [this] { MenuEnd(); });
    QObject::connect(menu, &QMenu::triggered, menu, [this](QAction* action) {
        // A checkable item toggles itself when chosen; the ticks belong to the menu's opening.
        MenuEnd();
        Command(action->data().toInt());
    });
    m_menu = menu;
}

void WaveDisplay::InitMenu() {
    if (m_menu) SetSmallFont(m_menu.data());
    MenuEnd();
    if (m_menuChannel < 0 || m_menuChannel >= kPaneCount) return;
    const int styleId = WaveStyleFirst + m_panes[size_t(m_menuChannel)].style;
    const int panId = WavePanFirst + m_engine.ChannelPan(m_menuChannel);
    for (QAction* action : m_menuItems) {
        if (action != nullptr && (action->data().toInt() == styleId || action->data().toInt() == panId))
            action->setChecked(true);
    }
}

void WaveDisplay::MenuEnd() {
    for (QAction* action : m_menuItems)
        if (action != nullptr) action->setChecked(false);
}

bool WaveDisplay::PopupMenu(QPoint panePoint) {
    if (!m_menu || !m_client) return false;
    m_menuChannel = PaneAt(m_panes, panePoint.x(), panePoint.y());
    if (m_menuChannel < 0) return false;
    const QPoint qtPoint(panePoint.x(), m_client->height() - 1 - panePoint.y());
    m_menu->popup(m_client->mapToGlobal(qtPoint));
    return true;
}

void WaveDisplay::Command(int id) {
    if (m_menuChannel < 0 || m_menuChannel >= kPaneCount) return;
    if (id >= WaveStyleFirst && id <= WaveStyleLast)
        m_panes[size_t(m_menuChannel)].style = id - WaveStyleFirst;
    else if (id >= WavePanFirst && id <= WavePanLast)
        m_engine.SetChannelPan(m_menuChannel, id - WavePanFirst);
    m_engine.Scope(m_menuChannel).waitForTrigger.store(0, std::memory_order_relaxed);
}

bool WaveDisplay::Click(QPoint panePoint) {
    const int c = PaneAt(m_panes, panePoint.x(), panePoint.y());
    if (c < 0) return false;
    WavePane& pane = m_panes[size_t(c)];
    pane.style = pane.style >= PixelStyle ? LineStyle : pane.style + 1;
    m_engine.Scope(c).waitForTrigger.store(0, std::memory_order_relaxed);
    return true;
}

void WaveDisplay::MouseMove(QPoint panePoint, bool plain) {
    if (plain && PaneAt(m_panes, panePoint.x(), panePoint.y()) >= 0) {
        if (m_client) m_client->setCursor(CustomPointer());
        m_overPane = true;
        m_lastPointer = panePoint;
        return;
    }
    if (m_client) m_client->unsetCursor();
    m_overPane = false;
}

void WaveDisplay::Update() {
    if (!IsOpen()) return;
    bool changed = false;
    for (int c = 0; c < kPaneCount; ++c) {
        WavePane& pane = m_panes[size_t(c)];
        // A song that measures levels instead of capturing waves (a library-played module) shows
        // a level bar in the pane.
        const int32_t level = m_engine.ChannelLevel(c);
        ChannelScope& scope = m_engine.Scope(c);
        // Acquire: the 64 values are complete once the count says so.
        if (level < 0 && scope.count.load(std::memory_order_acquire) < kPaneValues) continue;
        const auto shown = pane.pixels;
        if (level >= 0) {
            DrawLevelBar(pane, level);
        } else {
            int32_t values[kPaneValues];
            for (int i = 0; i < kPaneValues; ++i) values[i] = scope.values[i];
            DrawPane(pane, values);
            // Release: the renderer writes the values again only after it sees the count at 0.
            scope.count.store(0, std::memory_order_release);
        }
        // Only the pels that changed are copied and sent to the screen: a quiet channel's trace
        // keeps to a few rows, and a pane that looks as it did (a silent channel, a held note's
        // steady wave) is neither copied nor repainted.
        const QRect pels = ChangedPels(shown.data(), pane.pixels.data());
        if (pels.isEmpty()) continue;
        CopyPaneToImage(c, RowSpan{pels.top(), pels.bottom()});
        m_unshown[size_t(c)] |= pels;
        changed = true;
    }
    // Unseen, nothing is painted: showing the window again paints it whole.
    const WaveClient* client = m_client.data();
    if (changed && client != nullptr && client->isVisible() && !client->window()->isMinimized()) m_frameRequest.Mark();
}

void WaveDisplay::PaintFrame() {
    std::array<QRect, kPaneCount> unshown{};
    unshown.swap(m_unshown);
    WaveClient* client = m_client.data();
    if (!IsOpen() || client == nullptr || !client->isVisible() || client->window()->isMinimized()) return;
    // One repaint for all the panes drawn anew, of their changed pels only: each call costs more
    // than collecting the rectangles, and every pel painted is sent to the X server. Painted now,
    // in the frame, rather than through an update request that turns the event loop again.
    QRegion dirty;
    for (int c = 0; c < kPaneCount; ++c)
        if (!unshown[size_t(c)].isEmpty()) dirty += unshown[size_t(c)].translated(client->PaneRect(c).topLeft());
    if (!dirty.isEmpty()) client->repaint(dirty);
}

const QImage& WaveDisplay::ScreenImage(int c) {
    RowSpan& stale = m_staleRows[size_t(c)];
    if (!stale.Empty()) {
        ToScreenImage(m_images[size_t(c)], m_screenImages[size_t(c)], stale);
        stale = RowSpan{};
    }
    return m_screenImages[size_t(c)];
}

void WaveDisplay::CopyPaneToImage(int c, RowSpan rows) {
    // The pane's row 0 is its bottom row; the image's row 0 is its top (the rows count from it).
    const WavePane& pane = m_panes[size_t(c)];
    QImage& image = m_images[size_t(c)];
    m_staleRows[size_t(c)].Add(rows);
    for (int row = std::max(rows.first, 0); row <= std::min(rows.last, kPaneHeight - 1); ++row)
        std::copy_n(&pane.pixels[size_t(kPaneHeight - 1 - row) * kPaneWidth], kPaneWidth, image.scanLine(row));
}

}  // namespace rdl
