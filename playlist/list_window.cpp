/*
 * Shows the play list as a header and ten rows beside a scroll bar, and turns keys, menu choices,
 * the mouse, the wheel and drops into calls on the list. Row 1 stands for the list's top entry and
 * the rows below follow its next links; keys act on row 1, a row's menu on that row. Changes come
 * back in two parts: RefreshListTexts rewrites title, scroll bar and rows, and RefreshListStatus
 * recolours them but does nothing unless the list's dirty flag is set, so the flag must be set
 * first. ListWindow creates the client, forwards refreshes to it and lets a ListRefreshHold delay
 * the text part.
 */
#include "playlist/list_window.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "engine/subsong_name.h"
#include "playlist/file_dialogs.h"
#include "playlist/list_texts.h"
#include "ui/app_context.h"
#include "ui/command_ids.h"
#include "ui/window_utils.h"

namespace rdl {

namespace {

// Template 3045, in dialog units with the origin at the lower left.
constexpr int kTemplateWidth = 180;
constexpr int kTemplateHeight = 98;
// Also the page length of PageUp, PageDown and the scroll bar. The row positions in BuildControls
// are worked out for ten rows within the template height, so a new count needs new geometry too.
constexpr int kRowCount = 10;

// Colour indices of the rows.
constexpr int kClrBlack = -1;
constexpr int kClrWhite = -2;
constexpr int kClrGreen = 4;
constexpr int kClrYellow = 6;
constexpr int kClrDarkGray = 8;
constexpr int kClrDarkGreen = 12;
constexpr int kNoColour = -254;  // matches no colour, so the first redraw sets every row

constexpr const char* kPositionKey = "LstPos";

// The part of a text after the tab is only shown beside the item. The keys themselves come from
// AcceleratorTable, so a changed key has to be changed in both tables.
struct PopupItem {
    int id;  // 0: a separator
    const char* text;
};

constexpr PopupItem kPopupItems[] = {
    {cmd::Play, "&Play File\tEnter"},
    {cmd::Stop, "&Stop\tEsc"},
    {cmd::Cue, "&Cue\tShft-Rt"},
    {cmd::Review, "&Review\tShft-Lt"},
    {cmd::Pause, "Pa&use\tPause"},
    {0, nullptr},
    {cmd::Open, "&Insert File(s)\tIns"},
    {listcmd::Delete, "&Delete File\tDel"},
    {listcmd::Promote, "P&romote\tShft-Up"},
    {listcmd::Demote, "D&emote\tShft-Dn"},
    {0, nullptr},
    {listcmd::ClearList, "C&lear List\tAlt-C"},
    {listcmd::LoadList, "Load &New List\tAlt-L"},
    {listcmd::SaveList, "&Save List\tAlt-S"},
};

// Accelerator table 3045. Return stands beside the keypad's Enter, which many keyboards lack.
struct Accelerator {
    int id;
    QList<QKeySequence> keys;
    const char* what;  // for Help > Keys
};

// BuildAccelerators and ListWindowKeyHelp both read this table, which keeps the key help in step
// with the keys that work. The letter commands are listed with and without Shift, because a key
// sequence matches its modifiers exactly.
QList<Accelerator> AcceleratorTable() {
    const auto keypad = Qt::KeypadModifier;
    return {
        {cmd::Stop, {QKeySequence(Qt::Key_Escape)}, "Stop"},
        {cmd::Play, {QKeySequence(keypad | Qt::Key_Enter), QKeySequence(Qt::Key_Return)}, "Play the file on row 1"},
        {cmd::Open, {QKeySequence(Qt::Key_Insert)}, "Insert files before row 1"},
        {listcmd::Delete, {QKeySequence(Qt::Key_Delete)}, "Delete the file on row 1 from the list"},
        {listcmd::Promote, {QKeySequence(Qt::SHIFT | Qt::Key_Up)}, "Move the file on row 1 up"},
        {listcmd::Demote, {QKeySequence(Qt::SHIFT | Qt::Key_Down)}, "Move the file on row 1 down"},
        {cmd::Cue, {QKeySequence(Qt::SHIFT | Qt::Key_Right)}, "Cue: one position on"},
        {cmd::Review, {QKeySequence(Qt::SHIFT | Qt::Key_Left)}, "Review: one position back"},
        {cmd::SeekForward, {QKeySequence(Qt::CTRL | Qt::Key_Right)}, "10 seconds on"},
        {cmd::SeekBack, {QKeySequence(Qt::CTRL | Qt::Key_Left)}, "10 seconds back"},
        {cmd::Pause, {QKeySequence(Qt::Key_Pause)}, "Pause"},
        {listcmd::Next, {QKeySequence(Qt::Key_Right)}, "Play the next file of the list"},
        {listcmd::Previous, {QKeySequence(Qt::Key_Left)}, "Play the previous file of the list"},
        {listcmd::SaveList,
         {QKeySequence(Qt::ALT | Qt::Key_S), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_S)},
         "Save the list to a file"},
        {listcmd::LoadList,
         {QKeySequence(Qt::ALT | Qt::Key_L), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_L)},
         "Load a new list from a file"},
        {listcmd::ClearList,
         {QKeySequence(Qt::ALT | Qt::Key_C), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_C)},
         "Clear the list"},
        {cmd::VolumeUp, {QKeySequence(Qt::Key_Plus), QKeySequence(keypad | Qt::Key_Plus)}, "Volume up"},
        {cmd::VolumeDown, {QKeySequence(Qt::Key_Minus), QKeySequence(keypad | Qt::Key_Minus)}, "Volume down"},
    };
}

// Moving through the list as the scroll bar does: a page is the window's ten rows; Home and End
// bring the first and the last entry to row 1.
struct ListMove {
    Qt::Key key;
    ListClient::ScrollAction scroll;
    const char* what;
};
constexpr ListMove kListMoves[] = {{Qt::Key_PageUp, ListClient::ScrollAction::PageUp, "Ten rows back"},
                                   {Qt::Key_PageDown, ListClient::ScrollAction::PageDown, "Ten rows on"},
                                   {Qt::Key_Home, ListClient::ScrollAction::First, "The first file on row 1"},
                                   {Qt::Key_End, ListClient::ScrollAction::Last, "The last file on row 1"}};

// True for a plain move of the pointer: a drag or a move with a modifier key held must not shift
// the highlighted row.
bool NoFlags(const QMouseEvent* event) {
    return event->buttons() == Qt::NoButton && event->modifiers() == Qt::NoModifier;
}

// Keeps the URLs that name local files and drops the others, so data holding nothing but web links
// gives an empty list and is refused as a drop. Null data gives an empty list as well.
QStringList LocalFiles(const QMimeData* data) {
    QStringList files;
    if (data == nullptr || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) files << url.toLocalFile();
    }
    return files;
}

}  // namespace

// --- rows ---

ListRow::ListRow(ListClient* client, int id) : QLabel(client), m_client(client), m_id(id) {
    setObjectName(QStringLiteral("ListEnt"));
    // File names are shown as they are; with automatic detection a name that looks like markup
    // would be rendered as rich text.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setMargin(0);
    setIndent(0);
    setAutoFillBackground(true);
    // Without tracking, moves arrive only while a button is down, and NoFlags turns exactly those
    // away.
    setMouseTracking(true);
    setAcceptDrops(true);
}

// Only a plain left double click plays the row; with another button or a modifier key the event
// goes on to the label's own handling.
void ListRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || event->modifiers() != Qt::NoModifier) {
        QLabel::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    m_client->RowDoubleClicked(Number());
}

void ListRow::mouseMoveEvent(QMouseEvent* event) {
    if (!NoFlags(event) || !m_client->ListHasFocus()) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    m_client->RowMouseMoved(this, event->position().toPoint());
    event->accept();
}

void ListRow::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    // The header passes row 0, for which EntryOnRow finds no entry, so its menu opens with the
    // items that need an entry disabled.
    m_client->OpenPopup(Number(), event->globalPos());
}

void ListRow::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A font given to one entry row itself (not inherited) becomes the whole window's font.
    if (event->type() == QEvent::FontChange && Number() >= 1 && testAttribute(Qt::WA_SetFont)) {
        // RowFontDropped clears the row's own font again. That causes a second FontChange, but the
        // row then no longer has WA_SetFont, so the call does not repeat itself.
        m_client->RowFontDropped(this);
    }
}

void ListRow::dragEnterEvent(QDragEnterEvent* event) {
    if (m_client->AcceptsDrop(event->mimeData())) event->acceptProposedAction();
}

void ListRow::dropEvent(QDropEvent* event) {
    event->acceptProposedAction();
    m_client->Drop(event->mimeData(), this);
}

// --- client ---

ListClient::ListClient(AppContext& context, ListWindow* window)
    : m_context(context), m_window(window), m_list(*context.playList) {
    setObjectName(QStringLiteral("ListWnd"));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, PmColour(kClrBlack));
    colours.setColor(QPalette::WindowText, PmColour(kClrDarkGreen));
    setPalette(colours);
    // Must come before BuildControls, which takes its dialog units from this font and thereby
    // fixes the size of the whole client.
    setFont(PmFont("8.Helv"));
    setMouseTracking(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    ResetRowColours();
    BuildControls();
    BuildPopup();
    BuildAccelerators();
}

ListClient::~ListClient() = default;

void ListClient::BuildControls() {
    const DialogUnits units(font(), kTemplateWidth, kTemplateHeight);
    m_templateSize = units.ClientSize();
    setFixedSize(m_templateSize);
    for (int number = 0; number <= kRowCount; ++number) {
        auto* row = new ListRow(this, listcmd::HeaderRow + number);
        // The origin is at the lower left, so y falls as the row number grows: row 1 lies at 77,
        // row 2 at 69 and row 10 at 77 - 72 = 5. The header at 85 sits directly on top of row 1,
        // which reaches from 77 to 85.
        const int y = number == 0 ? 85 : 77 - 8 * (number - 1);
        units.Place(row, 5, y, 160, 8);
        if (number == 0) {
            row->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            QPalette colours = row->palette();
            colours.setColor(QPalette::WindowText, PmColour(kClrYellow));
            row->setPalette(colours);
        } else {
            row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
        // Index 0 is the header and 1 to 10 are the entry rows, so a row number serves directly as
        // an index here and in m_rowColour.
        m_rows[static_cast<size_t>(number)] = row;
    }
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setObjectName(QString::number(listcmd::ScrollBar));
    units.Place(m_scrollBar, 165, 5, 10, 88);
    m_scrollBar->setFocusPolicy(Qt::TabFocus);
    m_scrollBar->setSingleStep(1);
    m_scrollBar->setPageStep(kRowCount);
    // actionTriggered reports what the user does and is not emitted by setValue, so
    // RefreshListTexts can move the slider without scrolling the list again.
    connect(m_scrollBar, &QScrollBar::actionTriggered, this, [this](int action) {
        switch (action) {
            case QAbstractSlider::SliderSingleStepSub:
                Scroll(ScrollAction::LineUp);
                break;
            case QAbstractSlider::SliderSingleStepAdd:
                Scroll(ScrollAction::LineDown);
                break;
            case QAbstractSlider::SliderPageStepSub:
                Scroll(ScrollAction::PageUp);
                break;
            case QAbstractSlider::SliderPageStepAdd:
                Scroll(ScrollAction::PageDown);
                break;
            case QAbstractSlider::SliderMove:
                // While this signal is sent, value() still holds the old place; sliderPosition()
                // already has the new one.
                Scroll(ScrollAction::Track, m_scrollBar->sliderPosition());
                break;
            default:
                break;
        }
    });

    // The frame's inside runs from the header's left edge to the scroll bar's right edge with a
    // gap of three pixels on every side. The bar is as tall as header and rows together, so its
    // top and bottom serve for both.
    const QRect header = m_rows[0]->geometry();
    const QRect bar = m_scrollBar->geometry();
    m_listRect = QRect(QPoint(header.left() - 3, bar.top() - 3), QPoint(bar.right() + 3, bar.bottom() + 3));
}

void ListClient::BuildPopup() {
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("3045"));
    for (const PopupItem& item : kPopupItems) {
        if (item.id == 0) {
            m_popup->addSeparator();
            continue;
        }
        QAction* action = m_popup->addAction(QString::fromLatin1(item.text));
        // The id travels with the action, and OpenPopup reads it back from the action chosen.
        // These actions get no shortcuts of their own, since a key given twice in one window would
        // be ambiguous and trigger neither.
        action->setData(item.id);
        m_popupActions[item.id] = action;
    }
}

void ListClient::BuildAccelerators() {
    for (const Accelerator& accelerator : AcceleratorTable()) {
        auto* action = new QAction(this);
        action->setData(accelerator.id);
        action->setShortcuts(accelerator.keys);
        // The keys work wherever the focus is inside the active window, the scroll bar included.
        action->setShortcutContext(Qt::WindowShortcut);
        const int id = accelerator.id;
        connect(action, &QAction::triggered, this, [this, id] { Command(id); });
        addAction(action);
        m_accelerators << action;
    }
    for (const ListMove& move : kListMoves) {
        auto* action = new QAction(this);
        // The keypad sends the same key with KeypadModifier, which counts as a different sequence
        // and has to be listed separately.
        action->setShortcuts({QKeySequence(move.key), QKeySequence(Qt::KeypadModifier | move.key)});
        action->setShortcutContext(Qt::WindowShortcut);
        const ScrollAction scroll = move.scroll;
        connect(action, &QAction::triggered, this, [this, scroll] { Scroll(scroll); });
        addAction(action);
        m_accelerators << action;
    }
}

QAction* ListClient::PopupAction(int id) const {
    const auto found = m_popupActions.find(id);
    return found == m_popupActions.end() ? nullptr : found->second;
}

// Row 1 is the top entry itself, so row 4 asks for the entry three places after it. Gives null for
// the header, for a row number out of range and for an empty list. The lock is released on return,
// so the entry should be used at once and not kept.
PlayListEntry* ListClient::EntryOnRow(int row) const {
    if (row < 1 || row > kRowCount) return nullptr;
    std::lock_guard lock(m_list.ListLock());
    PlayListEntry* top = m_list.TopEntry();
    return top == nullptr ? nullptr : m_list.EntryAfter(top, row - 1);
}

// --- commands ---

void ListClient::Command(int id) {
    RunCommand(id, m_list.TopEntry());
}

void ListClient::RowCommand(int row, int id) {
    RunCommand(id, EntryOnRow(row));
}

void ListClient::SendToMain(int id) {
    if (m_context.command) m_context.command(id);
}

// Without a transport callback the answer is 0, which fails every test made on it: Stop, Cue,
// Review, the seeks and Pause are then not sent.
int ListClient::Transport() const {
    return m_context.transportMode ? m_context.transportMode() : 0;
}

// Carries out one command for `entry`, which may be null when its row is empty. Every known
// command ends by setting the dirty flag and redrawing the status, even one that was not sent; an
// unknown id returns without either.
void ListClient::RunCommand(int id, PlayListEntry* entry) {
    // A command may run a dialog, during which the window can be closed.
    const QPointer<ListClient> self(this);
    switch (id) {
        case cmd::Play:
            m_list.PlayEntry(entry);
            break;
        case cmd::Stop:
        case cmd::Cue:
        case cmd::Review:
        case cmd::SeekForward:
        case cmd::SeekBack:
            if (Transport() > 2) SendToMain(id);
            break;
        case cmd::Pause:
            if (Transport() > 1) SendToMain(id);
            break;
        case cmd::Open:
            // The place has to be set before the open command goes out, because the command itself
            // carries nothing but its id.
            m_list.SetInsertBefore(entry);  // none appends
            SendToMain(cmd::Open);
            break;
        case listcmd::Delete:
            if (entry != nullptr) m_list.RemoveFile(entry->name);
            break;
        case listcmd::Promote:
            m_list.PromoteEntry(entry);
            break;
        case listcmd::Demote:
            m_list.DemoteEntry(entry);
            break;
        case listcmd::ClearList:
            m_list.ClearList();
            break;
        case listcmd::LoadList:
            ProgramFileDialogs().OpenListFileDialog(m_list, m_frame);
            // The dialog ran its own event loop and this object may be gone; from here on even
            // m_list would be read through a dead pointer.
            if (self == nullptr) return;
            // Whether or not a list was loaded, the list starts playing from its beginning.
            if (!(randomSelect && randomSelect())) {
                // Also taken when no randomSelect callback is set, which counts as random play
                // being off.
                m_list.PlayEntry(m_list.Head());
            } else if (m_list.SelectRandom()) {
                m_list.PlayCurrent();
            }
            break;
        case listcmd::SaveList:
            // A list that already has a file name is saved there without asking; a new one goes
            // through the dialog to get a name.
            if (!m_list.ListFileName().empty()) {
                SaveListFileOrTell(m_list, m_list.ListFileName(), m_frame);
            } else {
                ProgramFileDialogs().SaveListFileDialog(m_list, m_frame);
            }
            break;
        case listcmd::Next:
            if (m_list.SelectNext()) m_list.PlayCurrent();
            break;
        case listcmd::Previous:
            if (m_list.SelectPrevious()) m_list.PlayCurrent();
            break;
        case cmd::VolumeUp:
        case cmd::VolumeDown:
            SendToMain(id);
            break;
        default:
            return;
    }
    if (self == nullptr) return;
    m_list.SetListDirty(true);
    RefreshListStatus();
}

// --- refresh ---

void ListClient::PostListRefresh() {
    // The queued call runs later from the event loop of the client's thread, so it may be posted
    // from another thread or in the middle of a list change. Qt drops it if the client is
    // destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            RefreshListTexts();
            RefreshListStatus();
        },
        Qt::QueuedConnection);
}

// Collects everything under the list lock and touches the widgets after releasing it, so no widget
// call here runs with the list locked. Rows beyond the end of the list get an empty text and so
// lose what they showed before.
void ListClient::RefreshListTexts() {
    if (m_destroyed) return;
    std::array<QString, kRowCount> texts;
    QString title;
    int position = 0;
    int count = 0;
    {
        std::lock_guard lock(m_list.ListLock());
        title = ListWindowTitle(QString::fromStdString(m_list.ListFileName()));
        PlayListEntry* top = m_list.TopEntry();
        position = m_list.PositionOf(top);
        count = m_list.EntryCount();
        // All rows are placed with the same width, so the header's serves for them all; the font
        // is taken from an entry row because the texts are drawn in it.
        const int width = m_rows[0]->width();
        const QFontMetrics metrics(m_rows[1]->font());
        const TextMeasure measure = [&metrics](const QString& text) { return metrics.horizontalAdvance(text); };
        PlayListEntry* entry = top;
        for (int r = 0; r < kRowCount && entry != nullptr; ++r, entry = entry->next) {
            // One song of a module: the file's path shortened, then " [2/4]" whole.
            const SubsongName song = SplitSubsongName(entry->name);
            const QString label = QString::fromStdString(SubsongLabel(entry->name));
            const QString path = QString::fromStdString(label.isEmpty() ? entry->name : song.path);
            texts[static_cast<size_t>(r)] =
                ShortenPathToFit(path, label.isEmpty() ? width : width - measure(label), measure) + label;
        }
    }
    if (m_frame != nullptr) m_frame->setWindowTitle(title);
    // The range ends at count - 1 and not a page earlier, because the last entry may stand on row
    // 1. With 25 entries and the fourth on top the range is 0 to 24 and the value 3. An empty list
    // gives 0 to 0.
    m_scrollBar->setRange(0, count > 0 ? count - 1 : 0);
    m_scrollBar->setPageStep(kRowCount);
    m_scrollBar->setValue(position > 0 ? position - 1 : 0);
    for (int r = 1; r <= kRowCount; ++r) m_rows[static_cast<size_t>(r)]->setText(texts[static_cast<size_t>(r - 1)]);
}

void ListClient::SetRowForeground(int row, int colourIndex) {
    ListRow* label = m_rows[static_cast<size_t>(row)];
    // Starting from the row's present palette keeps its background, which SetRowBackground sets
    // independently.
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, PmColour(colourIndex));
    label->setPalette(colours);
    m_rowColour[static_cast<size_t>(row)] = colourIndex;
}

void ListClient::SetRowBackground(int row, int colourIndex) {
    ListRow* label = m_rows[static_cast<size_t>(row)];
    QPalette colours = label->palette();
    colours.setColor(QPalette::Window, PmColour(colourIndex));
    label->setPalette(colours);
}

// Recolours only what differs from what is shown: m_rowColour holds each row's text colour and
// m_shownHighlightRow the row with the highlighted background.
void ListClient::RefreshListStatus() {
    if (m_destroyed || !m_list.ListDirty()) return;
    // Cleared before the list is read, so that a change marked during the redraw leaves the flag
    // set for the next call.
    m_list.SetListDirty(false);
    std::lock_guard lock(m_list.ListLock());
    PlayListEntry* playing = m_list.PlayingEntry();
    m_rows[0]->setText(ListHeaderText(m_list.PositionOf(playing), m_list.EntryCount()));
    PlayListEntry* entry = m_list.TopEntry();
    for (int r = 1; r <= kRowCount; ++r) {
        const int colour = entry != nullptr && entry == playing ? kClrGreen : kClrDarkGreen;
        // When the highlight moves from row 3 to row 5, row 3 is turned black and row 5 dark gray,
        // and no other background is touched. An empty row is not highlighted.
        if (entry != nullptr && r == m_highlightRow && m_highlightRow != m_shownHighlightRow) {
            SetRowBackground(r, kClrDarkGray);
        }
        if (colour != m_rowColour[static_cast<size_t>(r)]) SetRowForeground(r, colour);
        if (r == m_shownHighlightRow && m_shownHighlightRow != m_highlightRow) {
            SetRowBackground(r, kClrBlack);
        }
        if (entry != nullptr) entry = entry->next;
    }
    m_shownHighlightRow = m_highlightRow;
}

void ListClient::ResetRowColours() {
    // Needed whenever the recorded colours may no longer match the labels; the next status refresh
    // then sets the text colour of all ten rows.
    m_rowColour.fill(kNoColour);
}

// --- scrolling ---

void ListClient::Scroll(ScrollAction action, int sliderPosition) {
    // Any scrolling brings the highlight back to row 1. If it was elsewhere, that alone calls for
    // a redraw, even when the list is already at its end.
    bool changed = m_highlightRow != 1;
    m_highlightRow = 1;
    {
        std::lock_guard lock(m_list.ListLock());
        const int count = m_list.EntryCount();
        PlayListEntry* top = m_list.TopEntry();
        if (count > 0 && top != nullptr) {
            const int index = m_list.PositionOf(top) - 1;
            PlayListEntry* newTop = top;
            switch (action) {
                case ScrollAction::LineUp:
                    if (top->prev != nullptr) newTop = top->prev;
                    break;
                case ScrollAction::LineDown:
                    if (top->next != nullptr) newTop = top->next;
                    break;
                case ScrollAction::PageUp:
                    // Pages stop at the ends of the list. With 25 entries, PageUp from index 4
                    // gives max(0, -6) = 0 and PageDown from index 20 gives min(24, 30) = 24.
                    newTop = m_list.EntryAt(std::max(0, index - kRowCount));
                    break;
                case ScrollAction::PageDown:
                    newTop = m_list.EntryAt(std::min(count - 1, index + kRowCount));
                    break;
                case ScrollAction::Track:
                    // The slider may still carry a position from before the list became shorter;
                    // the clamp keeps it on an entry. count is above zero here, so the upper bound
                    // is never below the lower one.
                    newTop = m_list.EntryAt(std::clamp(sliderPosition, 0, count - 1));
                    break;
                case ScrollAction::First:
                    newTop = m_list.EntryAt(0);
                    break;
                case ScrollAction::Last:
                    newTop = m_list.EntryAt(count - 1);
                    break;
            }
            if (newTop != top) {
                m_list.SetTopEntry(newTop);
                changed = true;
            }
        }
    }
    if (changed) {
        // The flag comes first: the queued refresh rewrites the texts in any case, but recolours
        // the rows only when the list is dirty.
        m_list.SetListDirty(true);
        PostListRefresh();
    }
}

// --- popup menu ---

void ListClient::PopupAboutToShow(int row) {
    if (m_popup == nullptr) return;
    SetSmallFont(m_popup);
    const PlayListEntry* entry = EntryOnRow(row);
    m_list.SetPopupActive(true);
    const int transport = Transport();
    // The id must belong to an item of kPopupItems; for any other, [] would add a null action and
    // the call would go through it.
    const auto disable = [this](int id) { m_popupActions[id]->setEnabled(false); };
    if (entry == nullptr) {
        for (int id : {cmd::Play, listcmd::Delete, listcmd::Promote, listcmd::Demote}) disable(id);
    }
    if (transport <= 1) disable(cmd::Pause);
    if (transport <= 2) {
        for (int id : {cmd::Play, cmd::Stop, cmd::Cue, cmd::Review}) disable(id);
    }
    if (m_list.IsEmpty()) {
        disable(listcmd::SaveList);
        disable(listcmd::ClearList);
    }
}

void ListClient::PopupHidden() {
    if (m_popup == nullptr) return;
    // Must name every id that PopupAboutToShow can disable, or that item would stay grey the next
    // time the menu opens.
    for (int id : {cmd::Play, listcmd::Delete, listcmd::Promote, listcmd::Demote, cmd::Pause, cmd::Stop, cmd::Cue,
                   cmd::Review, listcmd::SaveList, listcmd::ClearList}) {
        m_popupActions[id]->setEnabled(true);
    }
    m_list.SetPopupActive(false);
}

void ListClient::OpenPopup(int row, const QPoint& globalPos) {
    if (m_destroyed || m_popup == nullptr) return;
    const QPointer<ListClient> self(this);
    PopupAboutToShow(row);
    // A runner, when set, stands in for the menu's own loop and returns the chosen action, or null
    // for none.
    QAction* chosen = m_popupRunner ? m_popupRunner(*m_popup, globalPos) : m_popup->exec(globalPos);
    // The window may have been closed while the menu was open. `chosen` belongs to the menu, which
    // Destroy deletes, so it must not be looked at before this test.
    if (self == nullptr || m_destroyed) return;
    // Read before PopupHidden, which enables all items again and would let a disabled choice
    // through.
    const int id = chosen != nullptr && chosen->isEnabled() ? chosen->data().toInt() : 0;
    PopupHidden();
    // RowCommand looks the entry up anew, so an entry removed while the menu was open is not used;
    // the command acts on whatever stands on the row now.
    if (id != 0) RowCommand(row, id);
}

// --- mouse, focus, drops ---

KeyHelpSection ListWindowKeyHelp() {
    KeyHelpSection section{QStringLiteral("Play list window"), {}};
    const auto keysText = [](const QList<QKeySequence>& keys) {
        QStringList shown;
        for (const QKeySequence& key : keys) shown << key.toString(QKeySequence::NativeText);
        return shown.join(QStringLiteral(", "));
    };
    for (const Accelerator& accelerator : AcceleratorTable())
        section.lines.append({keysText(accelerator.keys), QString::fromLatin1(accelerator.what)});
    // Only the main key is shown; the keypad twin that BuildAccelerators adds is left out of the
    // help.
    for (const ListMove& move : kListMoves)
        section.lines.append({keysText({QKeySequence(move.key)}), QString::fromLatin1(move.what)});
    // The mouse, as the handlers below answer it.
    section.lines.append({QStringLiteral("Double click on a row"), QStringLiteral("Play that file")});
    section.lines.append({QStringLiteral("Right click"), QStringLiteral("The list's menu (acts on row 1)")});
    section.lines.append({QStringLiteral("Wheel"), QStringLiteral("Scroll the list")});
    section.lines.append({QStringLiteral("Drop files or folders"), QStringLiteral("Add their modules to the list")});
    return section;
}

void ListClient::RowDoubleClicked(int row) {
    if (row < 1) return;
    PlayListEntry* entry = EntryOnRow(row);
    if (entry == nullptr) return;
    m_list.PlayEntry(entry);
    RefreshListStatus();
}

void ListClient::RowMouseMoved(ListRow* row, const QPoint& pos) {
    // Kept in screen coordinates for contextMenuEvent, which opens the client's menu where the
    // pointer was last seen over a row.
    m_pointerPos = row->mapToGlobal(pos);
    if (row->Number() >= 1 && EntryOnRow(row->Number()) != nullptr) {
        m_highlightRow = row->Number();
        row->setCursor(CustomPointer());
    } else {
        m_highlightRow = 1;
        row->unsetCursor();
    }
    // Moves within the same row leave the flag alone, so the refresh below normally returns at
    // once and does not repaint for every pixel.
    if (m_highlightRow != m_shownHighlightRow) m_list.SetListDirty(true);
    RefreshListStatus();
}

void ListClient::mouseMoveEvent(QMouseEvent* event) {
    // The rows handle the moves over themselves, so a plain move arriving here means the pointer
    // is beside them, and the highlight goes back to row 1.
    if (NoFlags(event) && m_listHasFocus && m_highlightRow != 1) {
        m_highlightRow = 1;
        m_list.SetListDirty(true);
        RefreshListStatus();
    }
    QWidget::mouseMoveEvent(event);
}

void ListClient::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    // The client's menu acts on the first row, like the keyboard commands.
    const QPoint where = m_pointerPos.isNull() ? m_rows[1]->mapToGlobal(QPoint(0, 0)) : m_pointerPos;
    OpenPopup(1, where);
}

void ListClient::wheelEvent(QWheelEvent* event) {
    // One notch is 120, giving three steps; -80 gives two steps down. Each step goes through
    // Scroll and stops at the end of the list.
    const int lines = event->angleDelta().y() / 40;  // three lines per notch
    for (int i = 0; i < std::abs(lines); ++i) Scroll(lines > 0 ? ScrollAction::LineUp : ScrollAction::LineDown);
    event->accept();
}

bool ListClient::event(QEvent* event) {
    // The client counts as focused while its window is the active one.
    switch (event->type()) {
        case QEvent::WindowActivate:
            FocusChanged(true);
            break;
        case QEvent::WindowDeactivate:
            FocusChanged(false);
            break;
        case QEvent::ActivationChange:
            FocusChanged(isActiveWindow());
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

void ListClient::FocusChanged(bool focused) {
    // One change of the active window can arrive as two of the events above; the second finds the
    // state already set and does nothing.
    if (focused == m_listHasFocus) return;
    if (!focused && m_highlightRow != 1) {
        m_highlightRow = 1;
        m_list.SetListDirty(true);
    }
    m_listHasFocus = focused;
    RefreshListStatus();
}

void ListClient::RowFontDropped(ListRow* row) {
    // Copied first, since the next line takes the font away from the row. Once the row inherits
    // again, the font set on the client reaches it and all its siblings alike.
    const QFont dropped = row->font();
    row->setFont(QFont());  // the row inherits again
    setFont(dropped);
    PostListRefresh();
}

bool ListClient::AcceptsDrop(const QMimeData* mime) const {
    return mime != nullptr && (mime->hasFormat(QString::fromLatin1(kFontMimeType)) || !LocalFiles(mime).isEmpty());
}

void ListClient::Drop(const QMimeData* mime, ListRow* row) {
    if (mime == nullptr) return;
    // A font is tested for before files and ends the drop even if it cannot be read or did not
    // land on an entry row. Setting it on the row is enough: changeEvent passes it on to the whole
    // window.
    if (mime->hasFormat(QString::fromLatin1(kFontMimeType))) {
        QFont font;
        if (row != nullptr && row->Number() >= 1 &&
            font.fromString(QString::fromUtf8(mime->data(QString::fromLatin1(kFontMimeType))))) {
            row->setFont(font);
        }
        return;
    }
    const QStringList files = LocalFiles(mime);
    if (!files.isEmpty()) OpenDroppedPaths(m_context, files, m_window);
}

void ListClient::dragEnterEvent(QDragEnterEvent* event) {
    // Only files are taken here, whereas the rows also accept fonts, because a font needs a row to
    // land on.
    if (!LocalFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void ListClient::dropEvent(QDropEvent* event) {
    event->acceptProposedAction();
    Drop(event->mimeData(), nullptr);
}

// --- painting ---

void ListClient::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect outer = m_listRect.adjusted(-3, -3, 3, 3);
    // The margin in the dialog background colour, the sunken border, then black inside.
    painter.fillRect(rect(), QGuiApplication::palette().color(QPalette::Window));
    // The order makes the sunken look: white over the whole border, dark gray over its top and
    // left strips, which leaves white at the right and bottom, and black over the inside last.
    painter.fillRect(outer, PmColour(kClrWhite));
    const QColor shadow = PmColour(kClrDarkGray);
    painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), 3), shadow);
    painter.fillRect(QRect(outer.left(), outer.top(), 3, outer.height()), shadow);
    painter.fillRect(m_listRect, PmColour(kClrBlack));
}

// --- life ---

void ListClient::Fit(DialogFrame& frame) {
    m_frame = &frame;
    setFixedSize(m_templateSize);
    FitFrameToClient(&frame, true);
    // Has to follow the fitting, since it freezes whatever size the frame has at that moment.
    frame.setFixedSize(frame.size());
    for (int r = 1; r <= kRowCount; ++r) m_rows[static_cast<size_t>(r)]->setFont(QFont());
    ResetRowColours();
}

void ListClient::Shown() {
    m_list.SetListDirty(true);
    PostListRefresh();
}

void ListClient::Destroy() {
    if (m_destroyed) return;
    // The widget may live on for a while after this; the flag turns refreshes still in the queue
    // and late menu requests into no-ops.
    m_destroyed = true;
    m_window = nullptr;
    delete m_popup;
    m_popup = nullptr;
    // The actions were children of the menu and went with it, so the pointers in the map are dead.
    m_popupActions.clear();
}

// The callbacks hold `this`, so the window object must stay at its address while m_life exists.
// fit and shown test m_client, which is null before MakeClient and after Destroyed.
ListWindow::ListWindow(AppContext& context)
    : m_context(context),
      m_list(context.playList),
      m_life(context.mainFrame, {"Rondelay Play List", "Error creating Play List window", kPositionKey},
             {.makeClient = [this] { return MakeClient(); },
              .created = [this](DialogFrame& frame) { Created(frame); },
              .fit =
                  [this](DialogFrame& frame) {
                      if (m_client != nullptr) m_client->Fit(frame);
                  },
              .shown =
                  [this](DialogFrame&) {
                      if (m_client != nullptr) m_client->Shown();
                  },
              .forget = [this] { Destroyed(); }}) {}

ListWindow::~ListWindow() {
    Close();
    // Keeps the list from calling on a view that no longer exists.
    if (m_list != nullptr) m_list->SetView(nullptr);
}

QWidget* ListWindow::MakeClient() {
    // The client binds a reference to the play list in its constructor, so without a list none may
    // be created.
    if (m_context.playList == nullptr) return nullptr;
    m_client = new ListClient(m_context, this);
    return m_client;
}

void ListWindow::Created(DialogFrame& frame) {
    SetFixedFrameFlags(&frame);
    frame.setAcceptDrops(true);
    // The play list's host (the player) carries the Random Select option.
    AppContext& context = m_context;
    m_client->randomSelect = [&context] {
        // The host is asked at each call and not stored, so a changed option counts from the next
        // loaded list on.
        const PlayListHost* host = context.playList->Host();
        return host != nullptr && host->RandomSelect();
    };
    // A runner may have been set while there was no client; the window keeps it and hands it to
    // each new one.
    m_client->SetPopupRunner(m_popupRunner);
}

void ListWindow::Destroyed() {
    if (m_client != nullptr) m_client->Destroy();
    m_client = nullptr;
}

void ListWindow::SetPopupRunner(ListClient::PopupRunner runner) {
    m_popupRunner = std::move(runner);
    if (m_client != nullptr) m_client->SetPopupRunner(m_popupRunner);
}

void ListWindow::RefreshListTexts() {
    // While a hold exists the request is only remembered. Any number of requests then lead to one
    // refresh when the last hold ends; RefreshListStatus is not held back.
    if (m_refreshHolds > 0) {
        m_refreshHeldBack = true;
        return;
    }
    if (m_client != nullptr) m_client->RefreshListTexts();
}

void ListWindow::RefreshListStatus() {
    if (m_client != nullptr) m_client->RefreshListStatus();
}

ListRefreshHold::ListRefreshHold(ListWindow* window) : m_window(window) {
    if (m_window != nullptr) ++m_window->m_refreshHolds;
}

ListRefreshHold::~ListRefreshHold() {
    if (m_window == nullptr) return;
    ListWindow& window = *m_window;
    // Holds may be nested: with two open, the inner one brings the count from 2 to 1 and leaves,
    // and the outer one reaches 0 and refreshes, provided a request came in meanwhile.
    if (--window.m_refreshHolds > 0 || !window.m_refreshHeldBack) return;
    window.m_refreshHeldBack = false;
    if (window.m_client != nullptr) {
        window.m_client->RefreshListTexts();
        window.m_client->RefreshListStatus();
    }
}

}  // namespace rdl
