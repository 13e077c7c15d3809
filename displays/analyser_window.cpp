#include "displays/analyser_window.h"

#include "displays/spectrum.h"
#include "ui/profile.h"
#include "ui/window_utils.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace rdl {

namespace {

constexpr int kOriginalWidth = 271;
constexpr int kOriginalHeight = 80;
constexpr int kDoubleWidth = 531;
constexpr int kDoubleHeight = 152;
// The smallest client a user's drag may leave: the picture keeps a few pels.
constexpr int kSmallestClient = 16;

void DrawSunkenBorder(QPainter& painter, const QRect& inner, int width) {
    const QColor dark = PmColour(8);
    const QColor light = PmColour(-2);
    const QRect outer = inner.adjusted(-width, -width, width, width);
    painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), width), dark);
    painter.fillRect(QRect(outer.left(), outer.top(), width, outer.height()), dark);
    painter.fillRect(QRect(outer.left() + width, inner.bottom() + 1, outer.width() - width, width), light);
    painter.fillRect(QRect(inner.right() + 1, outer.top() + width, width, outer.height() - width), light);
}

// Keeps the client filling its frame when the user drags the frame's border (the shared frame
// only places its client; this window is the one that can be resized freely).
class FrameSizeFilter : public QObject {
public:
    FrameSizeFilter(DialogFrame* frame, QWidget* client) : QObject(frame), m_frame(frame), m_client(client) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_frame && event->type() == QEvent::Resize && m_client) {
            const QSize size(m_frame->width() - Metrics().frameExtraWidth, m_frame->height());
            if (size != m_client->size() && size.width() > 0 && size.height() > 0) m_client->resize(size);
        }
        return false;
    }

private:
    DialogFrame* m_frame;
    QPointer<QWidget> m_client;
};

}  // namespace

AnalyserClient::AnalyserClient(Analyser& analyser) : m_analyser(analyser) {
    setObjectName("DFT");
    setMouseTracking(true);
    // The paint covers its whole rectangle: the frame's background need not be painted under it.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

QRect AnalyserClient::TargetQtRect() const {
    const TargetRect& t = m_analyser.m_target;
    return QRect(t.x1, height() - 1 - t.y2, t.x2 - t.x1 + 1, t.y2 - t.y1 + 1);
}

void AnalyserClient::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect target = TargetQtRect();
    // A frame repaints the picture only; the margin and border are drawn when exposed.
    if (!target.contains(event->rect()) || target.isEmpty()) {
        painter.fillRect(event->rect(), palette().window());
        if (target.width() <= 0 || target.height() <= 0) return;
        DrawSunkenBorder(painter, target, 1);
    }
    painter.drawImage(target, m_analyser.ScreenImage());  // stretched when the target is larger
}

void AnalyserClient::resizeEvent(QResizeEvent* event) {
    m_analyser.ClientResized(event->oldSize(), event->size());
    QWidget::resizeEvent(event);
}

void AnalyserClient::mouseMoveEvent(QMouseEvent* event) {
    m_analyser.MouseMove(ToTargetSpace(event->position().toPoint()), event->modifiers() == Qt::NoModifier);
    QWidget::mouseMoveEvent(event);
}

void AnalyserClient::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier &&
        m_analyser.Click(ToTargetSpace(event->position().toPoint()))) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AnalyserClient::contextMenuEvent(QContextMenuEvent* event) {
    // A mouse-opened menu takes its position from the click itself.
    if (event->reason() == QContextMenuEvent::Mouse) m_analyser.MouseMove(ToTargetSpace(event->pos()), true);
    m_analyser.PopupMenu();
    event->accept();
}

void AnalyserClient::leaveEvent(QEvent* event) {
    m_analyser.m_overPicture = false;
    QWidget::leaveEvent(event);
}

Analyser::Analyser(SpectrumAnalysis& analysis, QWidget* owner)
    : m_analysis(analysis),
      m_image(kPictureWidth, kPictureHeight, QImage::Format_Indexed8),
      m_life(owner, {"Rondelay Analyser", "Error creating DFT window", "DftPos1"},
             {.makeClient = [this] { return MakeClient(); },
              .created = [this](DialogFrame& frame) { Created(frame); },
              .fit = [this](DialogFrame& frame) { Fit(frame); },
              .shown = [this](DialogFrame&) { Shown(); },
              .forget = [this] { Destroyed(); }}) {
    SiggyX();  // the fixed table, built once at start
    BuildPalette(m_displayMode, m_palette);
    ApplyPaletteToImage();
    m_image.fill(0);
}

Analyser::~Analyser() {
    Close();
}

QWidget* Analyser::MakeClient() {
    // WM_CREATE: the target's corner, the menu, the pointer flag; the rest follows queued.
    m_trackSize = false;
    m_target = TargetRect{};
    auto* client = new AnalyserClient(*this);
    client->resize(kOriginalWidth, kOriginalHeight);
    m_client = client;
    return client;
}

void Analyser::Created(DialogFrame& frame) {
    // A sizeable frame with title bar, system menu, minimise and maximise buttons.
    frame.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    m_frameFilter = new FrameSizeFilter(&frame, m_client.data());
    frame.installEventFilter(m_frameFilter);
    BuildMenu();
    m_overPicture = false;
    m_analysis.SetWindowOpen(true);
}

namespace {

// The shared ResizeClient fixes the sizes; this frame stays free to be dragged afterwards.
void ResizeFreely(DialogFrame* frame, QWidget* client, int width, int height) {
    ResizeClient(client, width, height);
    client->setMinimumSize(kSmallestClient, kSmallestClient);
    client->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (frame != nullptr) {
        frame->setMinimumSize(kSmallestClient + Metrics().frameExtraWidth, kSmallestClient);
        frame->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

}  // namespace

void Analyser::Fit(DialogFrame& frame) {
    m_displayMode = ReadProfileInt("DftMode", 0, 0, 5);
    frame.setMinimumSize(0, 0);
    frame.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    ResizeFreely(&frame, m_client.data(), kOriginalWidth, kOriginalHeight);  // always opens at "Original"
    frame.setBackgroundRole(QPalette::Window);
    frame.setAutoFillBackground(true);
}

void Analyser::Shown() {
    BuildPalette(m_displayMode, m_palette);
    ApplyPaletteToImage();
    m_analysis.SetBandsChanged(true);
    m_trackSize = true;
}

void Analyser::Destroyed() {
    WriteProfileInt("DftMode", m_displayMode);
    m_frameRequest.Cancel();
    m_analysis.SetWindowOpen(false);
    if (m_overPicture && m_client) m_client->setCursor(ArrowPointer());
    m_overPicture = false;
    delete m_menu.data();
    m_menu = nullptr;
    m_client = nullptr;
    m_frameFilter = nullptr;  // owned by the frame
}

void Analyser::BuildMenu() {
    auto* menu = new QMenu(m_client.data());
    auto add = [](QMenu* to, int id, const char* text) { to->addAction(QString::fromLatin1(text))->setData(id); };
    const auto modeItem = [](int32_t mode) { return AnalyserModeFirst + mode; };
    add(menu, modeItem(LedBars), "&LED Bars");
    add(menu, modeItem(Flames), "&Flames");
    add(menu, modeItem(Waterfall), "&Waterfall");
    QMenu* siggy = menu->addMenu("&Siggy");
    siggy->menuAction()->setData(AnalyserSiggyMenu);
    add(siggy, modeItem(SiggyLines), "&Lines");
    add(siggy, modeItem(SiggyLines2), "L&ines 2");
    add(siggy, modeItem(SiggySolid), "&Solid");
    menu->addSeparator();
    QMenu* size = menu->addMenu("Window Si&ze");
    size->menuAction()->setData(AnalyserSizeMenu);
    add(size, AnalyserOriginal, "Original");
    add(size, AnalyserDouble, "Double");
    // Each menu window gets the small font as it opens: a submenu is a window of its own and
    // does not inherit the font of the menu it hangs from.
    for (QMenu* each : {menu, siggy, size})
        QObject::connect(each, &QMenu::aboutToShow, each, [each] { SetSmallFont(each); });
    // Submenu choices reach the top menu's triggered signal too.
    QObject::connect(menu, &QMenu::triggered, menu, [this](QAction* action) { Command(action->data().toInt()); });
    m_menu = menu;
}

bool Analyser::PopupMenu() {
    if (!m_menu || !m_overPicture || !m_client) return false;
    const QPoint qtPoint(m_lastPointer.x(), m_client->height() - 1 - m_lastPointer.y());
    m_menu->popup(m_client->mapToGlobal(qtPoint));
    return true;
}

void Analyser::SetMode(int32_t mode) {
    m_displayMode = mode;
    BuildPalette(m_displayMode, m_palette);
    ApplyPaletteToImage();
    m_analysis.SetBandsChanged(true);
}

void Analyser::Command(int id) {
    if (id >= AnalyserModeFirst && id <= AnalyserModeLast) {
        SetMode(id - AnalyserModeFirst);
    } else if (id == AnalyserOriginal) {
        m_trackSize = false;
        m_target.x2 = 262;
        m_target.y2 = 74;
        if (m_client) ResizeFreely(Frame(), m_client.data(), kOriginalWidth, kOriginalHeight);
        m_trackSize = true;
    } else if (id == AnalyserDouble) {
        // With TrackSize set the target grows with the client: (3, 3, 522, 146) from "Original".
        if (m_client) ResizeFreely(Frame(), m_client.data(), kDoubleWidth, kDoubleHeight);
    }
}

void Analyser::ClientResized(QSize oldSize, QSize newSize) {
    if (!m_trackSize || !oldSize.isValid()) return;
    m_target.x2 += newSize.width() - oldSize.width();
    m_target.y2 += newSize.height() - oldSize.height();
}

bool Analyser::InTarget(QPoint p) const {
    return m_target.x1 <= p.x() && p.x() <= m_target.x2 && m_target.y1 <= p.y() && p.y() <= m_target.y2;
}

void Analyser::MouseMove(QPoint point, bool plain) {
    if (plain && InTarget(point)) {
        if (m_client) m_client->setCursor(CustomPointer());
        m_overPicture = true;
        m_lastPointer = point;
        return;
    }
    if (m_client) m_client->unsetCursor();
    m_overPicture = false;
}

bool Analyser::Click(QPoint point) {
    if (!InTarget(point)) return false;
    SetMode(m_displayMode >= SiggySolid ? LedBars : m_displayMode + 1);
    return true;
}

void Analyser::Update() {
    if (!IsOpen() || !m_analysis.TakeBandsChanged())
        return;  // cleared before drawing: a change during the drawing brings the next redraw
    if (m_displayMode != m_drawnMode) {
        m_picture.Clear();
        if (!IsSiggyMode(m_drawnMode)) m_siggy.Clear();
        m_drawnMode = m_displayMode;
    }
    const bool showing = m_client && m_client->isVisible() && !m_client->window()->isMinimized();
    const BandSnapshot bands = m_analysis.Snapshot();
    switch (m_displayMode) {
        case LedBars:
            if (!showing) return;  // LED Bars keeps no state: nothing to do unseen
            DrawLedBars(bands, m_picture);
            break;
        case Flames:
            DrawFlames(bands, m_picture);
            break;
        case Waterfall:
            DrawWaterfall(bands, m_picture);
            break;
        default:
            DrawSiggy(m_displayMode, bands, m_siggy, m_picture);
            break;
    }
    if (showing) CopyToScreen();
}

void Analyser::CopyToScreen() {
    // Row 0 of the picture is its bottom row; row 0 of the image is its top. Only the rows that
    // differ are copied, and only the rectangle of the pels that differ is repainted: the bands
    // may change (a peak's hold counting down) while the picture stays the same, and then
    // nothing is painted at all.
    RowSpan changed;
    RowSpan columns;
    for (int y = 0; y < kPictureHeight; ++y) {
        const uint8_t* from = &m_picture.pixels[size_t(y) * kPictureWidth];
        const int row = kPictureHeight - 1 - y;
        const uint8_t* to = m_image.constScanLine(row);
        if (std::equal(from, from + kPictureWidth, to)) continue;
        int first = 0;
        while (from[first] == to[first]) ++first;
        int last = kPictureWidth - 1;
        while (from[last] == to[last]) --last;
        columns.Add(RowSpan{first, last});
        std::copy_n(from, kPictureWidth, m_image.scanLine(row));
        changed.Add(row);
    }
    if (changed.Empty()) return;
    m_staleRows.Add(changed);
    m_unshownRows.Add(changed);
    m_unshownColumns.Add(columns);
    m_frameRequest.Mark();
}

void Analyser::PaintFrame() {
    const RowSpan rows = m_unshownRows;
    const RowSpan columns = m_unshownColumns;
    m_unshownRows = RowSpan{};
    m_unshownColumns = RowSpan{};
    AnalyserClient* client = m_client.data();
    if (!IsOpen() || client == nullptr || !client->isVisible() || client->window()->isMinimized() || rows.Empty())
        return;
    // The changed pels' rectangle of the target, which may be stretched; a pel more on each side
    // covers the rounding of the stretch.
    const QRect target = client->TargetQtRect();
    const int top = target.top() + rows.first * target.height() / kPictureHeight - 1;
    const int bottom = target.top() + ((rows.last + 1) * target.height() + kPictureHeight - 1) / kPictureHeight;
    const int left = target.left() + columns.first * target.width() / kPictureWidth - 1;
    const int right = target.left() + ((columns.last + 1) * target.width() + kPictureWidth - 1) / kPictureWidth;
    // Painted now, in the frame, not through another turn of the event loop.
    client->repaint(QRect(QPoint(left, top), QPoint(right, bottom)).intersected(target));
}

const QImage& Analyser::ScreenImage() {
    if (!m_staleRows.Empty()) {
        ToScreenImage(m_image, m_screenImage, m_staleRows);
        m_staleRows = RowSpan{};
    }
    return m_screenImage;
}

void Analyser::ApplyPaletteToImage() {
    QList<QRgb> colours;
    colours.reserve(kAnalyserColours);
    for (const Rgb& c : m_palette) colours.push_back(qRgb(c.red, c.green, c.blue));
    m_image.setColorTable(colours);
    m_staleRows = RowSpan{0, kPictureHeight - 1};
    m_unshownRows = RowSpan{0, kPictureHeight - 1};
    m_unshownColumns = RowSpan{0, kPictureWidth - 1};
    if (m_client) m_frameRequest.Mark();
}

}  // namespace rdl
