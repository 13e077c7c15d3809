// The command line: options, files, list files, the two boxes and when the program stops.
#include <sys/stat.h>
#include <QDir>
#include <QTemporaryDir>

#include <fstream>

#include "playlist/playlist.h"
#include "rondelay_version.h"
#include "shell/command_line.h"
#include "tests/shell/shell_fixture.h"
#include "ui/message_box.h"

namespace rdl::test {
namespace {

// Runs the command line reader without a main window. Each test gets an empty temporary folder as
// its current directory, so relative arguments resolve to paths that Here can predict, and message
// boxes are collected in boxes instead of being shown.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The runner captures this fixture, so TearDown has to take it out again before the
        // fixture is destroyed.
        SetBoxRunner([this](const BoxRequest& box) { boxes.push_back(box); });
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }
    void TearDown() override {
        // The old directory is restored while m_dir still exists. The temporary folder is deleted
        // with the fixture's members, and the process must not be left standing in a deleted
        // directory.
        QDir::setCurrent(m_previous);
        SetBoxRunner(nullptr);
    }
    // Results gather in the fixture's list and options over several calls. Tests that read more
    // than once and need a clean state pass a list and flags of their own.
    CommandLineResult Read(const std::vector<std::string>& arguments) {
        return ReadCommandLine(arguments, list, options);
    }
    // absoluteFilePath only joins the folder and the name: it does not fold "..". Expected names
    // are therefore given here in their final form, as "other.mod" for the argument
    // "sub/../other.mod".
    std::string Here(const std::string& name) const {
        return QDir(m_dir.path()).absoluteFilePath(QString::fromStdString(name)).toStdString();
    }

    QTemporaryDir m_dir;
    QString m_previous;
    PlayList list;
    LaunchOptions options;
    std::vector<BoxRequest> boxes;
};

TEST_F(CommandLineTest, HelpShowsTheSyntaxBoxAndIgnoresTheRest) {
    for (const char* word : {"-?", "-HELP", "-help", "--help", "-Help"}) {
        boxes.clear();
        PlayList fresh;
        LaunchOptions flags;
        // The file name stands after the help word, so the empty list checked below shows that
        // reading ended at that word.
        EXPECT_EQ(ReadCommandLine({word, "song.mod"}, fresh, flags), CommandLineResult::Stop) << word;
        ASSERT_EQ(boxes.size(), 1u) << word;
        EXPECT_EQ(boxes[0].title, "Rondelay - CLI Syntax");
        // The box's first lines as they always were, then every other option and argument.
        const QString text = boxes[0].text;
        EXPECT_TRUE(
            text.startsWith("Syntax:\nRondelay <options> <file> <file>...\nOptions:\n -dyn for Dynamic Priority\n"
                            " -ok for Default MMPM/2 settings\n"))
            << text.toStdString();
        for (const char* named :
             {"\n -min ", "\n -q ", "\n -new ", "\n -help or -? ", "--version", "folder", "\n @listfile"})
            EXPECT_TRUE(text.contains(named)) << named;
        EXPECT_EQ(boxes[0].icon, BoxIcon::Information);
        EXPECT_TRUE(fresh.IsEmpty()) << word;
    }
}

TEST_F(CommandLineTest, HelpAlsoWritesTheSyntaxToStandardOutput) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Read({"--help"}), CommandLineResult::Stop);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(boxes.size(), 1u);
    // Box and standard output carry the same text; the printed one has a single line end added.
    EXPECT_EQ(printed, boxes[0].text.toStdString() + "\n");
    // The whole word has to match: "-helpme" merely begins like the option, and dashes alone name
    // nothing.
    for (const char* other : {"-ok", "song.mod", "-", "--", "-helpme"}) EXPECT_FALSE(IsHelpOption(other)) << other;
}

TEST_F(CommandLineTest, UnknownOptionShowsTheInvalidParameterBox) {
    // Arguments are taken from left to right, so first.mod is in the list when -x ends the reading
    // and second.mod is not. Neither file exists on disk: a plain name is added without being
    // opened.
    EXPECT_EQ(Read({"first.mod", "-x", "second.mod"}), CommandLineResult::Invalid);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Rondelay Error");
    EXPECT_EQ(boxes[0].text, "Invalid command line parameter\nUse \"Rondelay -help\" for more info.");
    EXPECT_EQ(boxes[0].icon, BoxIcon::Warning);
    EXPECT_EQ(list.EntryCount(), 1);  // files before it were added
}

// A folder adds its modules as a dropped folder does: by name, those of subfolders after.
TEST_F(CommandLineTest, FolderAddsItsModulesAsADrop) {
    QDir(m_dir.path()).mkpath("songs/sub");
    // One byte of content is enough because the files are chosen by name: "A.MOD" counts in
    // capitals, "notes.txt" is left out. They are created in another order than the one expected,
    // so the order must come from the reader.
    for (const char* name : {"songs/b.mod", "songs/A.MOD", "songs/notes.txt", "songs/sub/c.mod", "d.mod"})
        std::ofstream(Here(name)) << "x";
    EXPECT_EQ(Read({"songs", "d.mod"}), CommandLineResult::Continue);
    std::vector<std::string> names;
    for (const PlayListEntry* entry = list.Head(); entry != nullptr; entry = entry->next) names.push_back(entry->name);
    EXPECT_EQ(names, (std::vector<std::string>{Here("songs/A.MOD"), Here("songs/b.mod"), Here("songs/sub/c.mod"),
                                               Here("d.mod")}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CommandLineTest, VersionOptionIsKnownInAnyCase) {
    for (const char* word : {"--version", "-version", "-VERSION"}) EXPECT_TRUE(IsVersionOption(word)) << word;
    for (const char* other : {"-v", "version", "--versions"}) EXPECT_FALSE(IsVersionOption(other)) << other;
    ::testing::internal::CaptureStdout();
    PrintVersion();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string("rondelay ") + RONDELAY_VERSION + "\n");
}

TEST_F(CommandLineTest, OptionsSetTheirFlagsInAnyCase) {
    // One dash or two and any mix of cases are accepted. "--q" does not stop the program here
    // because a.mod gives it something to play.
    EXPECT_EQ(Read({"-ok", "-Min", "-DYN", "--q", "-New", "a.mod"}), CommandLineResult::Continue);
    EXPECT_TRUE(options.skipSetup);
    EXPECT_TRUE(options.newInstance);
    EXPECT_TRUE(options.startMinimized);
    EXPECT_TRUE(options.quitAtEnd);
    // This option is a number where the others are flags; "-dyn" without a value means 1.
    EXPECT_EQ(options.dynamicPriority, 1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CommandLineTest, QuietReadingStopsAsUsualButShowsNothing) {
    // How a second start reads its arguments before handing them over.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"a.mod", "-help"}, {"-x", "a.mod"}, {"-q"}}) {
        PlayList fresh;
        LaunchOptions flags;
        // The last argument false turns the boxes off, but the result must still tell the caller
        // not to go on: the three cases are help after a file, an unknown option, and -q with
        // nothing to play.
        EXPECT_NE(ReadCommandLine(arguments, fresh, flags, false), CommandLineResult::Continue) << arguments[0];
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CommandLineTest, QuitAtEndWithoutFilesStopsSilently) {
    EXPECT_EQ(Read({"-q"}), CommandLineResult::Stop);
    EXPECT_TRUE(boxes.empty());
    PlayList fresh;
    LaunchOptions none;
    // No arguments at all is a normal start. It is -q that turns an empty list into a stop.
    EXPECT_EQ(ReadCommandLine({}, fresh, none), CommandLineResult::Continue);
}

TEST_F(CommandLineTest, FilesKeepTheirCaseAndBecomeAbsolute) {
    // No folder "sub" exists here, so the ".." is folded in the text of the path and not looked up
    // on disk.
    EXPECT_EQ(Read({"Song.MOD", "sub/../other.mod", "/abs/Path.mod", "@"}), CommandLineResult::Continue);
    ASSERT_EQ(list.EntryCount(), 4);
    EXPECT_EQ(list.EntryAt(0)->name, Here("Song.MOD"));
    EXPECT_EQ(list.EntryAt(1)->name, Here("other.mod"));
    EXPECT_EQ(list.EntryAt(2)->name, "/abs/Path.mod");
    EXPECT_EQ(list.EntryAt(3)->name, Here("@"));  // a lone @ is a file name
}

TEST_F(CommandLineTest, AtNameLoadsAListFile) {
    for (const char* name : {"one.mod", "two.mod"}) std::ofstream(Here(name)) << "x";
    {
        // The inner block closes the stream, so the list is completely written before Read opens
        // it. Binary mode keeps the line ends exactly as CR LF, and the names checked below must
        // come out without the CR.
        std::ofstream file(Here("songs.lst"), std::ios::binary);
        file << Here("one.mod") << "\r\n" << Here("two.mod") << "\r\n";
    }
    EXPECT_EQ(Read({"@songs.lst"}), CommandLineResult::Continue);
    ASSERT_EQ(list.EntryCount(), 2);
    EXPECT_EQ(list.EntryAt(1)->name, Here("two.mod"));
}

// A file named with ".." in a list file and plainly on the command line is one entry.
TEST_F(CommandLineTest, ListFileNamesAndArgumentsShareOneForm) {
    QDir(m_dir.path()).mkdir("sub");
    std::ofstream(Here("x.mod")) << "x";
    // The line in the list file is the temporary folder followed by "/sub/../x.mod", an absolute
    // name that still contains "..".
    std::ofstream(Here("sub/list.lst"), std::ios::binary) << Here("sub") << "/../x.mod\r\n";
    // Three spellings of one file arrive here: from the list file, plain, and with "./sub/..". All
    // become the same absolute path, and the later two add no second entry.
    EXPECT_EQ(Read({"@sub/list.lst", "x.mod", "./sub/../x.mod"}), CommandLineResult::Continue);
    ASSERT_EQ(list.EntryCount(), 1);
    EXPECT_EQ(list.EntryAt(0)->name, Here("x.mod"));
}

// "@fifo" used to block the start for good, and "@/dev/zero" to read for ever.
TEST_F(CommandLineTest, AListFileThatIsNoRegularFileIsSkipped) {
    // The pipe is readable for its owner, so it is refused for its kind and not for missing
    // permission.
    ASSERT_EQ(::mkfifo(Here("pipe.lst").c_str(), 0600), 0);
    std::ofstream(Here("a.mod")) << "x";
    // A list that cannot be used does not end the start: the result is still Continue, a.mod
    // stays, and the reason is kept in the list for the caller to ask for.
    EXPECT_EQ(Read({"a.mod", "@pipe.lst", "@/dev/zero"}), CommandLineResult::Continue);
    ASSERT_EQ(list.EntryCount(), 1);
    EXPECT_EQ(list.ListFileError(), "not a regular file");
}

TEST_F(CommandLineTest, SlashIsAPathNotAnOption) {
    // The argument becomes an entry although it spells an option's word after the slash.
    EXPECT_EQ(Read({"/ok"}), CommandLineResult::Continue);
    EXPECT_FALSE(options.skipSetup);
    EXPECT_EQ(list.EntryCount(), 1);
}

}  // namespace
}  // namespace rdl::test
