#pragma once
// The play list window (client class "ListWnd"): ten entry rows and a header row (class
// "ListEnt") in green on black beside a scroll bar, showing the play list from its TopEntry on.
// Mouse, popup menu 3045 and accelerator table 3045 play, insert, delete, reorder, load, save
// and clear; transport commands go on to the main window. One window exists at most.

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <utility>

#include "playlist/playlist.h"
#include "ui/key_help.h"
#include "ui/tool_frame.h"
#include "ui/window_utils.h"

class QAction;
class QMenu;
class QMimeData;
class QScrollBar;

namespace rdl {

// What the window's keys and mouse do, from the table its accelerators are made from.
KeyHelpSection ListWindowKeyHelp();

struct AppContext;
class ListClient;
class ListWindow;

// Ids of template 3045 and of the commands that only the play list window issues.
namespace listcmd {
constexpr int HeaderRow = 100;  // entry rows are 101 .. 110
constexpr int ScrollBar = 3049;
constexpr int Delete = 3046;
constexpr int Promote = 3047;
constexpr int Demote = 3048;
constexpr int LoadList = 3050;
constexpr int SaveList = 3051;
constexpr int ClearList = 3052;
constexpr int Next = 3053;
constexpr int Previous = 3054;
}  // namespace listcmd

// A drag carrying a font (QFont::toString()) that a row applies to the whole window.
inline constexpr const char* kFontMimeType = "application/x-rondelay-font";

// One row of the window: number 0 is the header, 1 to 10 the entries.
class ListRow : public QLabel {
    Q_OBJECT

public:
    ListRow(ListClient* client, int id);
    int Id() const { return m_id; }
    int Number() const { return m_id - listcmd::HeaderRow; }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    ListClient* m_client;
    int m_id;
};

class ListClient : public QWidget {
    Q_OBJECT

public:
    // Shows the menu at a global position and returns the chosen item (none when dismissed).
    using PopupRunner = std::function<QAction*(QMenu& menu, const QPoint& globalPos)>;

    // The window is the one that made the client; it is used for the refresh hold of a drop.
    ListClient(AppContext& context, ListWindow* window);
    ~ListClient() override;

    // The window's commands: accelerators act on TopEntry (row 1), popup items on the entry of
    // the row that opened the menu. Both then redraw the header and the colours.
    void Command(int id);
    void RowCommand(int row, int id);

    void RefreshListTexts();
    void RefreshListStatus();
    void PostListRefresh();  // UM_LISTREFRESH

    enum class ScrollAction { LineUp, LineDown, PageUp, PageDown, Track, First, Last };
    void Scroll(ScrollAction action, int sliderPosition = 0);

    // The popup menu for a row, at a global position (the mouse's last place over the row).
    void OpenPopup(int row, const QPoint& globalPos);
    void SetPopupRunner(PopupRunner runner) { m_popupRunner = std::move(runner); }  // empty: QMenu::exec

    // Row handlers.
    void RowDoubleClicked(int row);
    void RowMouseMoved(ListRow* row, const QPoint& pos);
    void RowFontDropped(ListRow* row);
    bool AcceptsDrop(const QMimeData* mime) const;
    void Drop(const QMimeData* mime, ListRow* row);

    // The set-up once the frame exists (UM_INIT: fitted, then shown) and the destruction
    // handler (WM_DESTROY); the window's place is the tool-window life's.
    void Fit(DialogFrame& frame);
    void Shown();
    void Destroy();

    // Looked up by the tests.
    ListRow* Row(int number) const { return m_rows[static_cast<size_t>(number)]; }
    QScrollBar* ScrollBarControl() const { return m_scrollBar; }
    QMenu* Popup() const { return m_popup; }
    QAction* PopupAction(int id) const;
    QList<QAction*> Accelerators() const { return m_accelerators; }
    int HighlightRow() const { return m_highlightRow; }
    bool ListHasFocus() const { return m_listHasFocus; }
    QRect ListRect() const { return m_listRect; }
    PlayListEntry* EntryOnRow(int row) const;

    std::function<bool()> randomSelect;  // the main window's Random Select option

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildControls();
    void BuildPopup();
    void BuildAccelerators();
    void RunCommand(int id, PlayListEntry* entry);
    void SendToMain(int id);
    int Transport() const;
    void PopupAboutToShow(int row);
    void PopupHidden();
    void FocusChanged(bool focused);
    void ResetRowColours();
    void SetRowForeground(int row, int colourIndex);
    void SetRowBackground(int row, int colourIndex);

    AppContext& m_context;
    ListWindow* m_window;  // none once destroyed
    PlayList& m_list;
    PopupRunner m_popupRunner;
    QPointer<DialogFrame> m_frame;
    std::array<ListRow*, 11> m_rows{};
    QScrollBar* m_scrollBar = nullptr;
    QMenu* m_popup = nullptr;
    std::map<int, QAction*> m_popupActions;
    QList<QAction*> m_accelerators;
    int m_highlightRow = 1;
    int m_shownHighlightRow = 0;
    std::array<int, 11> m_rowColour{};
    bool m_listHasFocus = false;
    QPoint m_pointerPos;  // in the row's coordinates
    QRect m_listRect;
    QSize m_templateSize;
    bool m_destroyed = false;
};

// The play list window's life and the model's view of it: open (or bring to the front), close,
// and the refreshes the model asks for, which a closed window ignores. The program has one,
// held for the hub like every tool window (InstallPlayListWindow).
class ListWindow : public PlayListView {
public:
    explicit ListWindow(AppContext& context);
    ~ListWindow() override;  // closes the window; the play list then has no view
    ListWindow(const ListWindow&) = delete;
    ListWindow& operator=(const ListWindow&) = delete;

    // The tool-window life, the position stored under "LstPos".
    void Open() { m_life.Open(); }
    void Close() { m_life.Close(); }
    bool IsOpen() const { return m_life.IsOpen(); }
    DialogFrame* Frame() const { return m_life.Frame(); }
    ListClient* Client() const { return m_client; }

    // The runner of the popup menus of this window, now and after every opening.
    void SetPopupRunner(ListClient::PopupRunner runner);

    bool ListWindowOpen() const override { return IsOpen(); }
    void RefreshListTexts() override;
    void RefreshListStatus() override;

private:
    friend class ListClient;
    friend class ListRefreshHold;

    QWidget* MakeClient();
    void Created(DialogFrame& frame);
    void Destroyed();

    AppContext& m_context;  // used while the window opens, never on destruction
    PlayList* m_list;
    QPointer<ListClient> m_client;
    ListClient::PopupRunner m_popupRunner;
    int m_refreshHolds = 0;
    bool m_refreshHeldBack = false;
    ToolFrame m_life;
};

// Holds back the window's text refreshes while many entries are added in one go; the last hold
// to end refreshes once. A hold on no window does nothing.
class ListRefreshHold {
public:
    explicit ListRefreshHold(ListWindow* window);
    ~ListRefreshHold();
    ListRefreshHold(const ListRefreshHold&) = delete;
    ListRefreshHold& operator=(const ListRefreshHold&) = delete;

private:
    ListWindow* m_window;
};

}  // namespace rdl
