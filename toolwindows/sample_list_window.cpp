#include "toolwindows/sample_list_window.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "engine/song.h"
#include "ui/profile.h"
#include "ui/window_utils.h"

namespace rdl {

namespace {

// PM colour indices of the rows.
constexpr int kClrBlack = -1;
constexpr int kClrRed = 2;
constexpr int kClrGreen = 4;
constexpr int kClrYellow = 6;
constexpr int kClrDarkGray = 8;
constexpr int kClrDarkRed = 10;
constexpr int kClrDarkGreen = 12;
constexpr int kClrWhite = -2;

// SampleRowFlags bits.
constexpr uint8_t kShownSounding = 1;  // the row is shown as sounding
constexpr uint8_t kShownSilenced = 2;  // the row is shown as not audible
// Set by RefreshSampleStatus and cleared by PaintFrame, so a change stays pending until it has
// been painted.
constexpr uint8_t kNeedsColour = 4;    // the row's colour must be set again
// The not-audible row is shown bright red (present and muted) rather than dark red (absent).
// Without it a muted sample's row stayed bright red after a load whose module lacks the sample.
constexpr uint8_t kShownPresent = 8;

constexpr int kNameLength = 22;
const char* const kPositionKey = "SamPos1";

// Template 3040 in dialog units (x, y from the bottom left, cx, cy).
constexpr int kTemplateWidth = 150;
constexpr int kTemplateHeight = 170;
constexpr int kRowX = 5;
constexpr int kRowWidth = 140;
constexpr int kRowHeight = 5;
constexpr int kHeaderY = 160;
constexpr int kFirstRowY = 155;

// The rows' colours, but a lighter dark red: the palette's 128, 0, 0 on black was hard to read
// (a contrast of 2:1); this one keeps above 4.5:1 and stays apart from the bright red.
QColor RowColour(int colourIndex) {
    return colourIndex == kClrDarkRed ? QColor(208, 72, 72) : PmColour(colourIndex);
}

void SetForeground(QWidget* w, int colourIndex) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, RowColour(colourIndex));
    w->setPalette(p);
}

// Without autoFillBackground a child widget lets its parent show through, and the highlight colour
// would not appear.
void SetBackground(QWidget* w, int colourIndex) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, PmColour(colourIndex));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

bool WithoutKeys(const QMouseEvent* event) {
    return event->modifiers() == Qt::NoModifier;
}

}  // namespace

SampleQueries EngineSampleQueries(Song& engine) {
    SampleQueries q;
    q.moduleDescription = [&engine] { return engine.ModuleDescription(); };
    q.sampleName = [&engine](int i) { return engine.GetSampleName(i); };
    q.sampleIsSounding = [&engine](int i) { return engine.SampleIsSounding(i); };
    q.sampleIsAudible = [&engine](int i) { return engine.SampleIsAudible(i); };
    q.sampleHasData = [&engine](int i) { return engine.SampleHasData(i); };
    q.toggleSampleMute = [&engine](int i) { engine.ToggleSampleMute(i); };
    return q;
}

// Mouse tracking delivers moves with no button held, which the hover highlight depends on.
SampleRow::SampleRow(SampleListWindow& owner, int id, QWidget* parent) : QLabel(parent), m_owner(owner), m_id(id) {
    setObjectName("SampEnt");
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setMouseTracking(true);
}

void SampleRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && WithoutKeys(event)) {
        m_pressed = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void SampleRow::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && WithoutKeys(event)) {
        m_owner.RowClicked(m_id - SampleListWindow::kHeaderId);
        event->accept();  // consumed whether or not the sample exists
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void SampleRow::mouseMoveEvent(QMouseEvent* event) {
    const int row = m_id - SampleListWindow::kHeaderId;
    if (WithoutKeys(event) && m_owner.m_sampleHasFocus && m_owner.m_queries.sampleHasData &&
        m_owner.m_queries.sampleHasData(row)) {
        m_owner.RowHovered(row);
        setCursor(CustomPointer());
        event->accept();
        return;
    }
    m_owner.OutsideRows();
    unsetCursor();
    QLabel::mouseMoveEvent(event);
}

// The rows inherit this dark green text colour, which is also what PaintFrame picks for an
// audible, silent sample. The strong focus policy lets the client take the focus that hovering
// requires.
SampleClient::SampleClient(SampleListWindow& owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
    setObjectName("SampWnd");
    setFont(PmFont("8.System VIO"));
    SetBackground(this, kClrBlack);
    SetForeground(this, kClrDarkGreen);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void SampleClient::paintEvent(QPaintEvent*) {
    // SetUp computes this rectangle; while it is empty there is nothing to frame.
    const QRect r = m_owner.m_sampleRect;
    if (r.isEmpty()) return;
    QPainter p(this);
    // 1. The margin from the client's edge up to the sunken border, in the dialog colour.
    const QColor dialog = QApplication::palette().color(QPalette::Window);
    const QRect inner = r.adjusted(-3, -3, 3, 3);
    // QRect's right() and bottom() are the last pixels inside, so the strips start one further on.
    // With inner.right() at 96 and all.right() at 99, the right strip starts at 97 and is 3 wide.
    const QRect all = rect();
    p.fillRect(QRect(all.left(), all.top(), all.width(), inner.top() - all.top()), dialog);
    p.fillRect(QRect(all.left(), inner.bottom() + 1, all.width(), all.bottom() - inner.bottom()), dialog);
    p.fillRect(QRect(all.left(), inner.top(), inner.left() - all.left(), inner.height()), dialog);
    p.fillRect(QRect(inner.right() + 1, inner.top(), all.right() - inner.right(), inner.height()), dialog);
    // 2. Inside the rectangle, a black band 3 pixels wide and 4 high.
    const QColor black = PmColour(kClrBlack);
    p.fillRect(QRect(r.left(), r.top(), r.width(), 4), black);
    p.fillRect(QRect(r.left(), r.bottom() - 3, r.width(), 4), black);
    p.fillRect(QRect(r.left(), r.top(), 3, r.height()), black);
    p.fillRect(QRect(r.right() - 2, r.top(), 3, r.height()), black);
    // 3. A sunken 3-pixel border around it: dark grey above and left, white below and right.
    const QColor dark = PmColour(kClrDarkGray);
    const QColor light = PmColour(kClrWhite);
    // Each pass draws one rectangle a pixel further out, the third along the edge of inner. The
    // white lines start one pixel past the corners they share with the dark ones, so the bottom
    // left and top right corners stay dark.
    for (int k = 1; k <= 3; ++k) {
        const QRect e = r.adjusted(-k, -k, k, k);
        p.setPen(dark);
        p.drawLine(e.topLeft(), e.topRight());
        p.drawLine(e.topLeft(), e.bottomLeft());
        p.setPen(light);
        p.drawLine(e.bottomLeft() + QPoint(1, 0), e.bottomRight());
        p.drawLine(e.topRight() + QPoint(0, 1), e.bottomRight());
    }
}

void SampleClient::mouseMoveEvent(QMouseEvent* event) {
    // The header is a plain static text: moves over it leave the highlight alone.
    QLabel* header = m_owner.Row(0);
    if (header == nullptr || !header->geometry().contains(event->position().toPoint())) m_owner.OutsideRows();
    QWidget::mouseMoveEvent(event);
}

void SampleClient::focusInEvent(QFocusEvent* event) {
    m_owner.FocusChanged(true);
    QWidget::focusInEvent(event);
}

void SampleClient::focusOutEvent(QFocusEvent* event) {
    m_owner.FocusChanged(false);
    QWidget::focusOutEvent(event);
}

SampleListWindow::SampleListWindow(QWidget* mainFrame, SampleQueries queries)
    : m_queries(std::move(queries)),
      m_life(mainFrame, {"Rondelay Sample List", "Error creating Sample window", kPositionKey},
             {.makeClient = [this] { return MakeClient(); },
              .created = [this](DialogFrame& frame) { Created(frame); },
              .fit = [this](DialogFrame& frame) { Fit(frame); },
              .shown = [this](DialogFrame&) { Shown(); },
              .forget = [this] { Destroyed(); }}) {}

SampleListWindow::~SampleListWindow() {
    CloseSampleWindow();
}

QWidget* SampleListWindow::MakeClient() {
    auto* client = new SampleClient(*this, nullptr);
    // Rows are 5 units high, less than a line of the template font here (the original font is a
    // small bitmap one). Text shrunk to such a row is unreadable, so the units are measured on
    // the template font enlarged by 8/5: a row then holds exactly one line of readable text.
    QFont unitFont = client->font();
    unitFont.setPointSizeF(unitFont.pointSizeF() * 8 / kRowHeight);
    const DialogUnits units(unitFont, kTemplateWidth, kTemplateHeight);
    client->resize(units.ClientSize());
    auto* header = new QLabel(client);
    header->setObjectName("SampleHeader");
    header->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    SetForeground(header, kClrYellow);
    units.Place(header, kRowX, kHeaderY, kRowWidth, kRowHeight);
    std::array<QLabel*, kRows + 1> rows{header};
    for (int id = kHeaderId + 1; id <= kHeaderId + kRows; ++id) {
        auto* row = new SampleRow(*this, id, client);
        units.Place(row, kRowX, kFirstRowY - kRowHeight * (id - kHeaderId - 1), kRowWidth, kRowHeight);
        rows[static_cast<size_t>(id - kHeaderId)] = row;
    }
    m_client = client;
    m_createdRows = rows;
    return client;
}

void SampleListWindow::Created(DialogFrame& frame) {
    SetFixedFrameFlags(&frame);
    // WM_CREATE: no highlight; the rest of the set-up follows from the queue.
    m_sampleHighlight = 0;
    m_shownSampleHighlight = 0;
}

void SampleListWindow::Fit(DialogFrame& frame) {
    FitFrameToClient(&frame, true);
    m_sampleRowFlags.fill(0);
    for (int i = 0; i <= kRows; ++i) m_sampleRows[static_cast<size_t>(i)] = m_createdRows[static_cast<size_t>(i)];
    RefreshSampleTexts();
}

void SampleListWindow::Shown() {
    m_client->setFocus();
    QRect around;
    if (m_sampleRows[0] && m_sampleRows[kRows])
        around = m_sampleRows[0]->geometry().united(m_sampleRows[kRows]->geometry());
    m_sampleRect = around.adjusted(-3, -3, 3, 3);
    m_client->update();
}

void SampleListWindow::Destroyed() {
    m_client = nullptr;
    m_sampleRows.fill(nullptr);
    m_frameRequest.Cancel();
}

QLabel* SampleListWindow::Row(int index) const {
    if (index < 0 || index > kRows || !IsOpen()) return nullptr;
    return m_sampleRows[static_cast<size_t>(index)].data();
}

// Row 3 with the name "kick" gives " 3:kick". Latin-1 has one byte per character, so cutting the
// name by bytes cannot split one.
QString SampleListWindow::RowText(int row) const {
    std::string name = m_queries.sampleName ? m_queries.sampleName(row) : std::string();
    if (name.size() > kNameLength) name.resize(kNameLength);
    return QString::asprintf("%2d:", row) + QString::fromLatin1(name.c_str());
}

void SampleListWindow::RefreshSampleTexts() {
    if (!IsOpen() || !m_sampleRows[0]) return;
    std::string description = m_queries.moduleDescription ? m_queries.moduleDescription() : std::string();
    if (description.size() > 20) description.resize(20);
    m_sampleRows[0]->setText(QString::fromLatin1(description.c_str()));
    for (int i = 1; i <= kRows; ++i) {
        if (m_sampleRows[static_cast<size_t>(i)]) m_sampleRows[static_cast<size_t>(i)]->setText(RowText(i));
    }
}

void SampleListWindow::RefreshSampleStatus() {
    if (!IsOpen() || !m_sampleRows[kRows]) return;
    bool due = m_sampleHighlight != m_shownSampleHighlight;
    for (int i = 1; i <= kRows; ++i) {
        uint8_t& flags = m_sampleRowFlags[static_cast<size_t>(i)];
        const bool audible = m_queries.sampleIsAudible && m_queries.sampleIsAudible(i);
        if (audible == ((flags & kShownSilenced) != 0)) {
            flags = static_cast<uint8_t>((flags & ~kShownSilenced) | (audible ? 0 : kShownSilenced) | kNeedsColour);
        }
        const bool sounding = m_queries.sampleIsSounding && m_queries.sampleIsSounding(i);
        if (sounding != ((flags & kShownSounding) != 0)) {
            if ((flags & kShownSilenced) == 0) flags |= kNeedsColour;
            flags = static_cast<uint8_t>((flags & ~kShownSounding) | (sounding ? kShownSounding : 0));
        }
        if ((flags & kShownSilenced) != 0) {
            const bool present = m_queries.sampleHasData && m_queries.sampleHasData(i);
            if (present != ((flags & kShownPresent) != 0)) flags |= kNeedsColour;
        }
        due = due || (flags & kNeedsColour) != 0;
    }
    if (due) m_frameRequest.Mark();
}

void SampleListWindow::PaintFrame() {
    if (!IsOpen() || !m_sampleRows[kRows]) return;
    for (int i = 1; i <= kRows; ++i) {
        uint8_t& flags = m_sampleRowFlags[static_cast<size_t>(i)];
        if ((flags & kNeedsColour) == 0) continue;
        flags &= static_cast<uint8_t>(~kNeedsColour);
        int colour;
        if (flags & kShownSilenced) {
            const bool present = m_queries.sampleHasData && m_queries.sampleHasData(i);
            colour = present ? kClrRed : kClrDarkRed;
            flags = static_cast<uint8_t>((flags & ~kShownPresent) | (present ? kShownPresent : 0));
        } else {
            colour = (flags & kShownSounding) ? kClrGreen : kClrDarkGreen;
        }
        // A row that changed and changed back between two frames is not painted again.
        QLabel* row = m_sampleRows[static_cast<size_t>(i)];
        if (row->palette().color(QPalette::WindowText) != PmColour(colour)) SetForeground(row, colour);
    }
    if (m_sampleHighlight != m_shownSampleHighlight) {
        if (m_sampleHighlight >= 1 && m_sampleHighlight <= kRows)
            SetBackground(m_sampleRows[static_cast<size_t>(m_sampleHighlight)], kClrDarkGray);
        if (m_shownSampleHighlight >= 1 && m_shownSampleHighlight <= kRows)
            SetBackground(m_sampleRows[static_cast<size_t>(m_shownSampleHighlight)], kClrBlack);
        m_shownSampleHighlight = m_sampleHighlight;
    }
}

// Ignores a row without sample data. The colour is left alone: the next RefreshSampleStatus
// notices the changed audibility.
void SampleListWindow::RowClicked(int row) {
    if (row < 1 || row > kRows) return;
    if (m_queries.sampleHasData && m_queries.sampleHasData(row) && m_queries.toggleSampleMute)
        m_queries.toggleSampleMute(row);
}

void SampleListWindow::RowHovered(int row) {
    m_sampleHighlight = row;
}

// Losing the focus drops the highlight; after regaining it, the next mouse move over a row sets it
// again.
void SampleListWindow::FocusChanged(bool hasFocus) {
    if (!hasFocus) m_sampleHighlight = 0;
    m_sampleHasFocus = hasFocus;
}

}  // namespace rdl
