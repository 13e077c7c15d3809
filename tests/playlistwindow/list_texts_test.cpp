// The texts of the play list window that need no widget.

#include <gtest/gtest.h>
#include <QtGlobal>

#include "playlist/list_texts.h"

namespace rdl {
namespace {

// ctest lists the cases by running the program without the test environment; it must still
// start without a display.
[[maybe_unused]] const bool kHeadless = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

// One pixel per character keeps the expected results easy to follow.
int Chars(const QString& text) {
    return static_cast<int>(text.size());
}

TEST(ShortenPathToFit, ReplacesDirectoryNamesFromTheMiddleTowardsTheStart) {
    const struct {
        const char* path;
        int width;
        const char* expected;
    } cases[] = {
        {"/home/music/song.mod", 40, "/home/music/song.mod"},  // fits
        {"/home/music/collection/artist/song.mod", 30, "/home/.../.../artist/song.mod"},
        // Past the middle nothing more is tried: the text stays too wide.
        {"/home/music/collection/artist/song.mod", 25, "/.../.../.../artist/song.mod"},
        {"/a/bb/ccc/averyveryverylongname.mod", 10, "/a/bb/ccc/averyveryverylongname.mod"},  // short names stay
        {"averyveryverylongname.mod", 5, "averyveryverylongname.mod"},                       // no directory
        {"/home/song.mod", 5, "/.../song.mod"},
        {"relative/dir/x.mod", 12, ".../dir/x.mod"},  // a name without a leading '/'
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShortenPathToFit(c.path, c.width, Chars).toStdString(), c.expected) << c.path << " @" << c.width;
    }
}

TEST(ListHeaderText, CountsOrShowsThePlayingPosition) {
    EXPECT_EQ(ListHeaderText(0, 3), "3 File(s)");
    EXPECT_EQ(ListHeaderText(0, 0), "0 File(s)");
    EXPECT_EQ(ListHeaderText(2, 3), "Playing # 2 of 3 File(s)");
}

TEST(ListWindowTitle, AddsTheListFilesNameWithoutItsDirectory) {
    EXPECT_EQ(ListWindowTitle(""), "Rondelay Play List");
    EXPECT_EQ(ListWindowTitle("/home/me/lists/party.lst"), "Rondelay Play List - party.lst");
    EXPECT_EQ(ListWindowTitle("/home/me/lists/"), "Rondelay Play List");
    EXPECT_EQ(ListWindowTitle("plain"), "Rondelay Play List - plain");
}

}  // namespace
}  // namespace rdl
