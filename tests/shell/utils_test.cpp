// The profile operations, the error box text and the window utilities.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "audio/error_log.h"

#include "tests/shell/shell_fixture.h"
#include "ui/pm_error.h"

namespace rdl::test {
namespace {

using ProfileTest = ShellTest;
using WindowUtilsTest = ShellTest;

// The key Vol is read with minimum 0, default 64 and maximum 200. Whole numbers outside the range
// are clamped, so -5 gives 0 and 250 gives 200. Text that is not a plain number gives the default
// instead: "12x" is 64, not 12, and a number too long to hold is 64, not 200. A leading blank or
// plus sign also counts as bad text, so a parser as lenient as strtol would fail those rows.
TEST_F(ProfileTest, ReadProfileIntConvertsClampsAndFallsBack) {
    struct Row {
        // A null pointer means the key is never written. That row has to come first, because each
        // later row overwrites the same key and nothing removes it.
        const char* stored;
        int32_t expected;
    };
    const Row rows[] = {
        {nullptr, 64}, {"", 64},     {"70", 70},
        {"-5", 0},     {"250", 200}, {"12x", 64},
        {" 5", 64},    {"+5", 64},   {"99999999999999999999", 64},
        {"200", 200},  {"0", 0},
    };
    for (const Row& row : rows) {
        if (row.stored != nullptr) WriteProfileString("Vol", row.stored);
        EXPECT_EQ(ReadProfileInt("Vol", 0, 64, 200), row.expected) << (row.stored ? row.stored : "(missing)");
    }
}

TEST_F(ProfileTest, StringsRoundTripInTheRondelayGroup) {
    // The comma, blank, slash and asterisk could be taken for list or escape syntax in an INI
    // file, so the value must come back character for character.
    WriteProfileString("defDIR", "/home/me/mods, old/*.MOD");
    EXPECT_EQ(ReadProfileString("defDIR", ""), "/home/me/mods, old/*.MOD");
    EXPECT_EQ(ReadProfileString("missing", "fallback"), "fallback");
    // An integer is stored as plain decimal text, which is why the string reader can check it.
    WriteProfileInt("Freq", -12);
    EXPECT_EQ(ReadProfileString("Freq", ""), "-12");
    WriteProfileString("long", std::string(300, 'a'));
    EXPECT_EQ(ReadProfileString("long", "").size(), 300u);  // a long path stays whole
    // The file is read directly, past the profile functions, to check the group name as it stands
    // on disk. This also needs each write to have reached the file by the time the call returns.
    std::ifstream file(ProfilePath());
    const std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(contents.find("[Rondelay]"), std::string::npos);
}

// A profile that is not a regular file (a FIFO would stall the start, a device would be
// replaced by a save) is neither read nor written, directly or through a link; the log says so.
TEST_F(ProfileTest, OnlyARegularFileIsReadOrWritten) {
    struct Case {
        const char* name;
        mode_t type;
    };
    // A FIFO and a folder can be made by an ordinary user, but a device node needs root, so that
    // case is added only when the test runs with those rights.
    std::vector<Case> cases = {{"fifo", S_IFIFO}, {"folder", S_IFDIR}};
    if (::geteuid() == 0) cases.push_back({"device", S_IFCHR});  // a copy of /dev/null's node
    // The log has to be running before the first read, since the message searched for at the end
    // is written while the cases run.
    StartLog();
    for (const Case& c : cases) {
        const std::string target = Path(c.name);
        if (c.type == S_IFDIR) {
            ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
        } else {
            // The type bits choose the kind of node and 0644 its permissions. The device number
            // matters only for the character device, so the FIFO passes 0.
            ASSERT_EQ(::mknod(target.c_str(), c.type | 0644, c.type == S_IFCHR ? makedev(1, 3) : 0), 0) << c.name;
        }
        const std::string link = Path(std::string(c.name) + ".ini");
        std::filesystem::create_symlink(target, link);
        // Both names lead to the same object, so the check for a regular file has to look at what
        // a link points to and not at the link itself.
        for (const std::string& path : {target, link}) {
            SetProfilePath(path);
            EXPECT_EQ(ReadProfileString("Vol", "fallback"), "fallback") << path;
            // This write has to be dropped. A save that renames a new file into place would turn
            // the target into a regular file, which the type check below would catch.
            WriteProfileString("Vol", "10");
            struct stat info {};
            // lstat does not follow links, so a target that had been swapped for a link would show
            // as one here.
            ASSERT_EQ(::lstat(target.c_str(), &info), 0) << path;
            EXPECT_EQ(info.st_mode & S_IFMT, c.type) << path << ": the " << c.name << " is still one";
        }
        EXPECT_TRUE(std::filesystem::is_symlink(link));
    }
    std::ifstream log(LogFilePath());
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("The profile " + Path("fifo") + " is not a regular file"), std::string::npos) << text;
}

// Through a link to a regular file, a save replaces the target and keeps the link and the
// target's permissions.
TEST_F(ProfileTest, ALinkToAFileIsFollowedAndKept) {
    const std::string real = Path("real.ini");
    // The temporary stream is closed at the end of this statement, so the contents are on disk
    // before the permissions are set and the profile is read.
    std::ofstream(real) << "[Rondelay]\nVol=20\n";
    ::chmod(real.c_str(), 0640);
    const std::string link = Path("link.ini");
    std::filesystem::create_symlink(real, link);
    SetProfilePath(link);
    EXPECT_EQ(ReadProfileString("Vol", ""), "20");
    WriteProfileString("Vol", "30");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // Reading by the real name shows that the new value went into the target and not into a new
    // file beside it.
    SetProfilePath(real);
    EXPECT_EQ(ReadProfileString("Vol", ""), "30");
    struct stat info {};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions. 0640 differs from both 0600 and
    // 0644, common modes for new files, so a replacement that did not take over the old mode would
    // show.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A save killed between making its lock file and filling it leaves an empty one; the next save
// (of a start just after) removes it instead of waiting for it to age. A lock that may be a
// live writer's stays.
TEST_F(ProfileTest, OnlyTheEmptyLockOfAKilledSaveIsRemoved) {
    struct Case {
        const char* name;
        const char* contents;
        // The writer is played by an flock on the lock file, held by this same process during the
        // call.
        bool heldByAWriter;
        // Used twice: as the expected return value, and inverted as whether the file still exists
        // afterwards.
        bool removed;
    };
    const Case cases[] = {
        {"empty, unlocked", "", false, true},
        {"filled by a writer", "12345\nrondelay\nhost\n", false, false},
        {"held by a live writer", "", true, false},
    };
    const std::string profile = Path("locked.ini");
    const std::string lock = profile + ".lock";
    for (const Case& c : cases) {
        // The cases share one path and the kept locks stay behind, so truncating gives each case
        // exactly its own contents. Without it the third case would not start from an empty file.
        std::ofstream(lock, std::ios::trunc) << c.contents;
        // An flock belongs to the open file description, not to the process. A second open of the
        // file inside RemoveStaleProfileLock therefore conflicts with this one, and no child
        // process is needed to act as the writer.
        const int writer = c.heldByAWriter ? ::open(lock.c_str(), O_RDONLY) : -1;
        if (c.heldByAWriter) {
            ASSERT_EQ(::flock(writer, LOCK_EX), 0);
        }
        EXPECT_EQ(RemoveStaleProfileLock(profile), c.removed) << c.name;
        EXPECT_EQ(std::filesystem::exists(lock), !c.removed) << c.name;
        // Closing the only descriptor also releases the flock, so the next use of the path starts
        // unlocked.
        if (writer >= 0) ::close(writer);
    }
    // With no lock file there is nothing to remove, and the answer is false as well.
    EXPECT_FALSE(RemoveStaleProfileLock(Path("nothing.ini")));
    // The save itself goes on past such a file.
    std::ofstream(lock, std::ios::trunc);
    SetProfilePath(profile);
    WriteProfileString("Vol", "40");
    EXPECT_EQ(ReadProfileString("Vol", ""), "40");
    // Neither the leftover lock nor one made by the save itself may remain once the write returns.
    EXPECT_FALSE(std::filesystem::exists(lock));
}

TEST_F(ProfileTest, DefaultPathFollowsXdgConfigHome) {
    SetProfilePath("");
    QTemporaryDir home;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    // The variable is set before the path is asked for, and the temporary folder has a fresh name,
    // so the path expected below can only come from this value.
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    EXPECT_EQ(ProfilePath(), (home.path() + "/Rondelay/Rondelay.ini").toStdString());
    WriteProfileInt("Vol", 10);
    // The temporary folder starts empty, so the write has to create the Rondelay folder as well as
    // the file.
    EXPECT_TRUE(QFile::exists(home.path() + "/Rondelay/Rondelay.ini"));
    qputenv("XDG_CONFIG_HOME", previous);
}

TEST_F(ProfileTest, WindowPositionsRestoreOnlyWhenStored) {
    QWidget frame;
    frame.resize(200, 100);
    EXPECT_FALSE(RestoreWindowPos("Pos", &frame));
    frame.move(30, 40);
    StoreWindowPos("Pos", &frame);
    // The stored form is x, y, width and height, separated by single blanks.
    EXPECT_EQ(ReadProfileString("Pos", ""), "30 40 200 100");
    QWidget other;
    EXPECT_TRUE(RestoreWindowPos("Pos", &other));
    EXPECT_EQ(other.pos(), QPoint(30, 40));
    EXPECT_EQ(other.size(), QSize(200, 100));
    // Refused in turn: too few numbers, no numbers at all, and a width of zero.
    for (const char* bad : {"1 2 3", "a b c d", "1 2 0 5"}) {
        WriteProfileString("Pos", bad);
        EXPECT_FALSE(RestoreWindowPos("Pos", &other)) << bad;
    }
}

// Stored places come from a file anyone can edit and from screens that may be gone.
TEST_F(ProfileTest, StoredPlacesAreClampedAndBroughtBackOnAScreen) {
    // Right and bottom are one past the last pixel of the screen, so a frame 300 wide that touches
    // the right edge starts at right - 300.
    const ScreenMetrics& m = Metrics();
    const int right = m.screenX + m.screenWidth;
    const int bottom = m.screenY + m.screenHeight;
    // The place is fitted using the size the frame has before the restore, 300 by 300, and the
    // stored size is applied as well. In the row with 200 100 the x is therefore right - 300, not
    // right - 200. The huge values would overflow an int if a width were added to them before
    // clamping.
    const struct Case {
        const char* stored;
        QPoint at;
        QSize size;
    } cases[] = {
        {"2147483647 0 300 300", {right - 300, m.screenY}, {300, 300}},
        {"0 2147483647 300 300", {m.screenX, bottom - 300}, {300, 300}},
        {"99999 0 300 300", {right - 300, m.screenY}, {300, 300}},
        {"-2147483648 -2147483648 2147483647 2147483647", {m.screenX, m.screenY}, {kMaxWindowSize, kMaxWindowSize}},
        {"9223372036854775807 40 200 100", {right - 300, 40}, {200, 100}},
        {"-90000 -5000 300 200", {m.screenX, m.screenY}, {300, 200}},
        // Partly on the screen: where the user put it.
        {"-100 50 300 200", {-100, 50}, {300, 200}},
        {"30 40 200 100", {30, 40}, {200, 100}},
    };
    for (const Case& c : cases) {
        WriteProfileString("Pos", c.stored);
        QWidget frame;
        frame.resize(300, 300);  // what must be seen is the frame at its present size
        ASSERT_TRUE(RestoreWindowPos("Pos", &frame)) << c.stored;
        EXPECT_EQ(frame.pos(), c.at) << c.stored;
        EXPECT_EQ(frame.size(), c.size) << c.stored;
    }
    // The largest 64-bit value in the table above is still read and clamped, but this one does not
    // fit 64 bits, so the whole entry is refused.
    WriteProfileString("Pos", "99999999999999999999 0 300 300");  // not a number of any width
    QWidget untouched;
    EXPECT_FALSE(RestoreWindowPos("Pos", &untouched));
}

TEST_F(ProfileTest, APlaceOffEveryScreenIsStoredOnOne) {
    const ScreenMetrics& m = Metrics();
    QWidget frame;
    frame.resize(200, 100);
    // The frame lies 5000 pixels past the right edge and 3000 above the top. Storing moves each
    // axis by itself: x becomes the right edge less the width of 200, and y the top of the screen.
    frame.move(m.screenX + m.screenWidth + 5000, m.screenY - 3000);
    StoreWindowPos("Pos", &frame);
    const QStringList stored = QString::fromStdString(ReadProfileString("Pos", "")).split(' ');
    // The parts are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(stored.size(), 4);
    EXPECT_EQ(QPoint(stored[0].toInt(), stored[1].toInt()), QPoint(m.screenX + m.screenWidth - 200, m.screenY));
    EXPECT_EQ(stored[2] + " " + stored[3], "200 100");
}

// The upper half of the code chooses the word and only the lower 16 bits are printed, padded to
// five lower-case digits. For 0x00081234 the 8 gives "Normal" and the number is 0x01234. An upper
// half that matches no known severity, such as 7, gives "Unknown".
TEST(PMErrorTest, TextShowsSeverityWordAndFiveHexDigits) {
    struct Row {
        uint32_t error;
        const char* text;
    };
    const Row rows[] = {
        {0x00081234, "Unable to open window... - Normal Error Code:0x01234"},
        {0x00041001, "Unable to open window... - Warning Error Code:0x01001"},
        {0x000C00ab, "Unable to open window... - Severe Error Code:0x000ab"},
        {0x0010ffff, "Unable to open window... - Unrecoverable Error Code:0x0ffff"},
        {0x00070001, "Unable to open window... - Unknown Error Code:0x00001"},
    };
    for (const Row& row : rows) EXPECT_EQ(PMErrorText("Unable to open window...", row.error), row.text);
}

TEST(MessageBoxTest, RealBoxShowsItsTextAsPlainTextWithOneButton) {
    // A file name that looks like markup must reach the user as written.
    SetBoxRunner(nullptr);
    const QString text = "Error loading MOD file \"<b>song</b>.mod\"";
    QString shownTitle, shownText;
    // Starts at a value other than the expected one, so PlainText can only come from the box.
    Qt::TextFormat format = Qt::AutoText;
    int buttons = 0;
    // ShowBox does not return until the box is closed, so the check is queued beforehand and runs
    // in the box's own event loop. It copies what it needs first and then accepts the box, which
    // lets ShowBox return. The captured locals are still alive at that point.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        shownTitle = box->windowTitle();
        shownText = box->text();
        format = box->textFormat();
        buttons = static_cast<int>(box->buttons().size());
        box->accept();
    });
    ShowBox({"Loading Error", text, BoxIcon::None, nullptr});
    EXPECT_EQ(shownTitle, "Loading Error");
    EXPECT_EQ(shownText, text);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(buttons, 1);
}

TEST(PMErrorTest, NoBoxWithoutAnError) {
    std::vector<BoxRequest> boxes;
    // The runner records each request instead of showing a box, so the test does not block.
    SetBoxRunner([&boxes](const BoxRequest& box) { boxes.push_back(box); });
    SetLastPMError(0);
    EXPECT_FALSE(ShowPMError("Error opening dialog"));
    SetLastPMError(0x00081234);
    EXPECT_TRUE(ShowPMError("Error opening dialog"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Rondelay Error!");
    SetLastPMError(0);
    // The runner refers to the local vector, so it is taken out before the vector goes away.
    SetBoxRunner(nullptr);
}

TEST_F(WindowUtilsTest, DialogUnitsConvertEdgesAndFlipTheYAxis) {
    const QFont font = PmFont("8.Helv");
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // A horizontal unit is a quarter of the average letter width, taken over the 52 letters.
    // Multiplying before the division keeps the rounding to a single step.
    const auto px = [&](int du) { return du * letters / (4 * 52); };
    const int lh = metrics.height();
    const DialogUnits units(font, 234, 140);
    EXPECT_EQ(units.ClientSize(), QSize(px(234), 140 * lh / 8));
    const QRect r = units.Rect(6, 5, 44, 15);
    EXPECT_EQ(r.left(), px(6));
    // The width is the difference of two converted edges, not the converted width. If the letters
    // measured 300 pixels, the edges 6 and 50 would fall on 8 and 72, a width of 64, while 44
    // units converted alone give 63 and would leave a gap before the neighbour.
    EXPECT_EQ(r.width(), px(50) - px(6));
    // Template y counts up from the bottom edge, and a vertical unit is an eighth of the font
    // height. A field at 5 with height 15 therefore has its top 120 units below the top of the 140
    // unit client.
    EXPECT_EQ(r.top(), (140 - 5 - 15) * lh / 8);
    EXPECT_EQ(r.top() + r.height(), (140 - 5) * lh / 8);
    // Neighbours share their edge.
    EXPECT_EQ(units.Rect(50, 5, 44, 15).left(), r.left() + r.width());
}

TEST_F(WindowUtilsTest, PlayerInfoLabelsFitTheirTemplateFields) {
    // The narrowest labelled fields of the main window: clipped texts here meant a wrong width.
    const QFont font = PmFont("8.Helv");
    const QFontMetrics metrics(font);
    const DialogUnits units(font, 234, 140);
    struct Field {
        const char* text;
        int x, cx;
    };
    for (const Field& f : {Field{"Note :", 153, 20}, Field{"Seq :", 184, 18}, Field{"00", 173, 11},
                           Field{"/00", 213, 14}, Field{"Quality", 45, 29}}) {
        // The room is measured between converted edges, as Rect does it, so rounding matches the
        // real field.
        EXPECT_LE(metrics.horizontalAdvance(f.text), units.X(f.x + f.cx) - units.X(f.x)) << f.text;
    }
}

// A font name is the point size, a dot and the face, with bold taken from the name.
TEST_F(WindowUtilsTest, FontsByTemplateName) {
    EXPECT_EQ(PmFont("8.Helv").pointSize(), 8);
    EXPECT_FALSE(PmFont("8.Helv").bold());
    EXPECT_TRUE(PmFont("12.Times New Roman Bold").bold());
    EXPECT_EQ(PmFont("12.Times New Roman Bold").pointSize(), 12);
    EXPECT_EQ(PmFont("8.System VIO").styleHint(), QFont::Monospace);
    // With 20 as the first argument, the choice changes somewhere above 30 and no later than 40.
    EXPECT_EQ(SmallFontName(20, 30), "8.Helv");
    EXPECT_EQ(SmallFontName(20, 40), "9.WarpSans Bold");
    EXPECT_EQ(SmallFontName(20, 45), "9.WarpSans Bold");
    EXPECT_EQ(PmColour(15), QColor(204, 204, 204));
    // A negative index gives black.
    EXPECT_EQ(PmColour(-1), QColor(0, 0, 0));
}

TEST_F(WindowUtilsTest, FitFrameKeepsTheTopEdgeAndStaysOnTheScreen) {
    auto* client = new QWidget;
    client->setFixedSize(300, 200);
    std::unique_ptr<DialogFrame> frame(CreateDialogWindow(nullptr, "t", client, new QMenuBar));
    // The frame's height is the client's plus the menu bar's. The menu height depends on font and
    // style, so it is measured.
    const int menu = frame->MenuBar()->sizeHint().height();
    EXPECT_EQ(frame->size(), QSize(300, 200 + menu));
    frame->move(Metrics().screenX + 50, Metrics().screenY + 100);
    // False folds the frame down to its menu bar, keeping width and position; true brings the
    // client's height back.
    FitFrameToClient(frame.get(), false);
    EXPECT_EQ(frame->size(), QSize(300, menu));
    EXPECT_EQ(frame->pos(), QPoint(Metrics().screenX + 50, Metrics().screenY + 100));
    FitFrameToClient(frame.get(), true);
    EXPECT_EQ(frame->height(), 200 + menu);
    frame->move(Metrics().screenX + 10, Metrics().screenY - 500);  // top above the screen
    FitFrameToClient(frame.get(), true);
    EXPECT_EQ(frame->y(), Metrics().screenY);
    // Only 10 pixels would be on the screen, so the frame is moved left until its right edge meets
    // the screen's.
    frame->move(Metrics().screenX + Metrics().screenWidth - 10, Metrics().screenY + 10);  // off the right
    FitFrameToClient(frame.get(), true);
    EXPECT_EQ(frame->x() + frame->width(), Metrics().screenX + Metrics().screenWidth);
    // Resizing the client carries the frame along, even though the client had a fixed size.
    ResizeClient(client, 120, 80);
    EXPECT_EQ(frame->size(), QSize(120, 80 + menu));
}

TEST_F(WindowUtilsTest, CloseBehavioursDependOnTheOwner) {
    auto* topClient = new QWidget;
    topClient->resize(10, 10);
    std::unique_ptr<DialogFrame> top(CreateDialogWindow(nullptr, "top", topClient));
    EXPECT_EQ(top->Behaviour(), CloseBehaviour::TopLevel);
    std::string order;
    top->onSave = [&order] { order += "save "; };
    // Settings have to be saved before the quit callback runs, and the joined text checks that
    // order.
    top->onQuit = [&order] { order += "quit"; };
    top->show();
    top->close();
    EXPECT_EQ(order, "save quit");

    auto* toolClient = new QWidget;
    toolClient->resize(10, 10);
    // A tool window deletes itself after closing, so the test holds a QPointer, which turns null
    // then. The top-level frame is held by a unique_ptr and must survive its own close.
    QPointer<DialogFrame> tool(CreateDialogWindow(top.get(), "tool", toolClient));
    EXPECT_EQ(tool->Behaviour(), CloseBehaviour::ToolWindow);
    int destroyed = 0;
    tool->onDestroy = [&destroyed] { ++destroyed; };
    tool->show();
    tool->close();
    EXPECT_EQ(destroyed, 1);
    // The deletion is posted, not immediate. Deferred deletes are sent by name here because no
    // event loop runs in the test to handle them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tool.isNull());
    EXPECT_EQ(order, "save quit");  // the owner stays
}

// Tool windows without a stored place: beside the main window, each at its own place, wholly on
// the screen with their frames.
TEST_F(WindowUtilsTest, ToolWindowsOpenBesideTheOwnerEachAtItsOwnPlace) {
    const ScreenMetrics& m = Metrics();
    const QRect area(m.screenX, m.screenY, m.screenWidth, m.screenHeight);
    auto* ownerClient = new QWidget;
    ownerClient->setFixedSize(260, 150);
    std::unique_ptr<DialogFrame> owner(CreateDialogWindow(nullptr, "main", ownerClient));
    owner->move(area.left() + 180, area.top() + 150);
    owner->show();
    // Begins with the owner, then collects each tool window, so every new one is checked against
    // all those placed before it.
    std::vector<QRect> taken{owner->frameGeometry()};
    std::vector<DialogFrame*> tools;
    for (const QSize size : {QSize(200, 120), QSize(180, 100), QSize(150, 90), QSize(220, 60)}) {
        auto* client = new QWidget;
        client->setFixedSize(size);
        DialogFrame* tool = CreateDialogWindow(owner.get(), "tool", client);
        tools.push_back(tool);
        ShowBesideOwner(tool);
        const QRect place = tool->frameGeometry();
        SCOPED_TRACE(tools.size());
        EXPECT_TRUE(tool->isVisible());
        EXPECT_TRUE(area.contains(place));
        for (const QRect& other : taken) EXPECT_FALSE(other.intersects(place));
        taken.push_back(place);
    }
    // The first goes to the main window's right, level with its top.
    EXPECT_EQ(tools[0]->frameGeometry().topLeft(), owner->frameGeometry().topRight() + QPoint(1, 0));
    // A window that finds no free place still lies wholly on the screen.
    auto* big = new QWidget;
    // Only 40 pixels narrower than the screen, so it cannot fit to the left or right of the 260
    // pixel owner.
    big->setFixedSize(m.screenWidth - 40, m.screenHeight / 2);
    DialogFrame* crowded = CreateDialogWindow(owner.get(), "big", big);
    ShowBesideOwner(crowded);
    EXPECT_TRUE(area.contains(crowded->frameGeometry()));
}

TEST_F(WindowUtilsTest, CentreWindowShowsInTheMiddle) {
    QWidget frame;
    frame.resize(100, 60);
    CentreWindow(&frame);
    EXPECT_TRUE(frame.isVisible());
    const ScreenMetrics& m = Metrics();
    // The centre is worked out from the width with decorations, not from the 100 pixels of the
    // client.
    EXPECT_EQ(frame.x(), m.screenX + (m.screenWidth - frame.frameGeometry().width()) / 2);
}

TEST_F(WindowUtilsTest, ScrollBarWrappers) {
    QScrollBar bar(Qt::Vertical);
    EXPECT_TRUE(SbSetRange(&bar, 0, 100));
    EXPECT_TRUE(SbSetPos(&bar, 40));
    EXPECT_EQ(SbQueryPos(&bar), 40);
    // The move returns the position actually reached: 40 + 70 is 110, held at the maximum of 100.
    // A move by 0 just reads the position.
    EXPECT_EQ(SbMoveBy(&bar, 70), 100);
    EXPECT_EQ(SbMoveBy(&bar, 0), 100);
    EXPECT_EQ(SbSetPosAndQuery(&bar, -3), 0);
    SbSetPos(&bar, 30);
    // Shrinking the range pulls a position outside it back in, here from 30 to 20.
    EXPECT_TRUE(SbSetRange(&bar, 0, 20));
    EXPECT_EQ(SbQueryPos(&bar), 20);
}

TEST_F(WindowUtilsTest, PointersAndImagesAreCompiledIn) {
    EXPECT_FALSE(CustomPointer().pixmap().isNull());
    EXPECT_EQ(ArrowPointer().shape(), Qt::ArrowCursor);
    // A missing resource gives a null pixmap and no error, so a size or null check is what reveals
    // it.
    const QPixmap logo(":/rondelay/logo1000.png");
    EXPECT_EQ(logo.size(), QSize(334, 47));
    for (int id = 1001; id <= 1005; ++id)
        EXPECT_FALSE(QPixmap(QString(":/rondelay/icon%1.png").arg(id)).isNull()) << id;
}

}  // namespace
}  // namespace rdl::test
