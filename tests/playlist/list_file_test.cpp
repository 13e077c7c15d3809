/*
 * Checks the list-file code with GoogleTest, from bytes to lines, from lines to absolute names,
 * and on to loading and saving a PlayList. Nearly all the tests work in a TempDir of their own and
 * compare the list's names, the bytes on disk and the directory's contents, so a stray temporary
 * file shows up as well as a wrong result. Failures are provoked with replaced writers, file modes
 * and special files. Where root would get past the permissions, the save runs in a forked child
 * that gives up root and reports through its exit code.
 */
#include "playlist/list_file.h"
#include "playlist/playlist.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "tests/playlist/temp_dir.h"

namespace rdl {
namespace {

using testing::ScopedCurrentDir;
using testing::TempDir;
using Lines = std::vector<std::string>;

// Copies the names in list order by following next from the head; an empty list has a null head
// and gives an empty vector.
std::vector<std::string> Names(const PlayList& list) {
    std::vector<std::string> names;
    for (const PlayListEntry* entry = list.Head(); entry; entry = entry->next) names.push_back(entry->name);
    return names;
}

// Sorted because directory_iterator promises no order, so tests can compare with a fixed list.
// Names that start with a dot are included, which is how a leftover temporary file is noticed.
std::vector<std::string> DirectoryListing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(dir)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- Splitting lines -------------------------------------------------------------------------

TEST(ListLines, FollowTheFileFormat) {
    // Fifty bytes over the limit, so the cut and the dropped rest can both be seen.
    const std::string tooLong(kMaxListLine + 50, 'x');
    struct Case {
        const char* what;
        std::string bytes;
        Lines expected;
    };
    // The literals are split after \x1a because a hex escape takes in every hex digit that
    // follows: "\x1ab" would be one escape and not Ctrl-Z and a b. The case with a NUL gives its
    // length, 5, since the string would otherwise end at the NUL. Empty lines yield nothing, so CR
    // LF gives the same lines whether it counts as one line end or two.
    const Case cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF only", "a\nb\nc", {"a", "b", "c"}},
        {"CR only", "a\rb\r", {"a", "b"}},
        {"mixed", "a\r\n\nb\rc\n\r", {"a", "b", "c"}},
        {"no final line end", "a\r\nb", {"a", "b"}},
        {"leading blanks, tabs, empty lines", "\r\n \t  a\r\n\r\n\r\n\t\tb c\r\n", {"a", "b c"}},
        {"trailing blanks stay", "a  \r\nb\t\r\n", {"a  ", "b\t"}},
        {"control characters before a line", std::string("\0\x01\x1f a", 5), {"a"}},
        {"only blanks", " \t\r\n\r\n  ", {}},
        {"empty", "", {}},
        {"Ctrl-Z before a line",
         "a\r\n\x1a"
         "b\r\n",
         {"a"}},
        {"Ctrl-Z inside a line",
         "a\r\nbc\x1a"
         "d\r\ne\r\n",
         {"a", "bc"}},
        {"Ctrl-Z after blanks",
         "  \x1a"
         "a",
         {}},
        {"high bytes", "/m\xe4r/\xff.mod\r\n", {"/m\xe4r/\xff.mod"}},
        {"long line cut, rest dropped", tooLong + "\r\nb\r\n", {tooLong.substr(0, kMaxListLine), "b"}},
        {"a line of the longest length", tooLong.substr(0, kMaxListLine) + "\n", {tooLong.substr(0, kMaxListLine)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitListLines(c.bytes), c.expected) << c.what;
        // Fed one byte at a time, the splitter finds the same lines.
        Lines fed;
        ListLineSplitter splitter([&fed](const std::string& line) { fed.push_back(line); });
        // Each view covers the loop's own character and is valid only during the call, so the
        // splitter has to keep what it needs. Feed's result is ignored on purpose: bytes fed after
        // a Ctrl-Z must not add lines either.
        for (const char ch : c.bytes) splitter.Feed(std::string_view(&ch, 1));
        splitter.Finish();
        EXPECT_EQ(fed, c.expected) << c.what << " (byte by byte)";
    }
}

TEST(ListLines, FormatEndsEveryNameWithCrLf) {
    // No names give no bytes at all, not a lone line end.
    EXPECT_EQ(FormatListFile({}), "");
    EXPECT_EQ(FormatListFile({"/a.mod", "/b c.mod "}), "/a.mod\r\n/b c.mod \r\n");
}

TEST(ListNames, AreMadeAbsolute) {
    TempDir dir;
    ScopedCurrentDir inside(dir.Path());
    // Asked of the system and not taken from dir.Path(), since the current directory comes back
    // with symbolic links resolved and relative names are built on that form.
    const std::string here = std::filesystem::current_path().string();
    struct Case {
        std::string name;
        std::string expected;
    };
    // The names are worked out as text: sub does not exist here, yet "sub/../x.mod" loses it. A
    // ".." at the root stays at the root, so "/../../x.mod" becomes "/x.mod". An empty name stays
    // empty and does not turn into the current directory.
    const Case cases[] = {
        {"", ""},
        {"/a/B.mod", "/a/B.mod"},
        {"/a//./b.mod", "/a/b.mod"},
        {"/a/../b.mod", "/b.mod"},
        {"/a/b/../../c.mod", "/c.mod"},
        {"/../../x.mod", "/x.mod"},
        {"/a/b/..", "/a"},
        {"sub/../x.mod", here + "/x.mod"},
        {"x.MOD ", here + "/x.MOD "},
        {"./sub/x.mod", here + "/sub/x.mod"},
        {"/", "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(MakeAbsoluteName(c.name), c.expected) << c.name;
}

// ---- Loading ---------------------------------------------------------------------------------

TEST(ListFileLoad, AddsTheLinesThatNameExistingFiles) {
    TempDir dir;
    const std::string a = dir.Write("a.mod");
    const std::string b = dir.Write("B.MOD");
    const std::string blank = dir.Write("t.mod ");  // a trailing blank is part of its name
    // The folder is called folder.mod so that only its type, not its name, can be the reason for
    // skipping it.
    std::filesystem::create_directory(dir / "folder.mod");
    // Skipped: a missing file, a folder, the blank file's name without its blank, a repeat, and a
    // name with a NUL byte in it (no file has one; cut at the NUL it would name B.MOD).
    const std::string lines[] = {"  " + b, "", dir / "missing.mod",      dir / "folder.mod", a, dir / "t.mod",
                                 blank,    a,  b + std::string("\0x", 2)};
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    const std::string listPath = dir.Write("songs.lst", bytes);
    PlayList list;
    // Names no existing file and is still accepted by AddFile, while the load below drops missing
    // files. It is gone afterwards because a load replaces the list and does not add to it.
    list.AddFile("/old/entry.mod");
    EXPECT_TRUE(list.LoadListFile(listPath));
    // Nine lines leave three entries in file order: b without its leading blanks, a once, and the
    // name that ends in a blank.
    EXPECT_EQ(Names(list), (std::vector<std::string>{b, a, blank}));
    EXPECT_EQ(list.ListFileName(), listPath);
    EXPECT_EQ(list.TopEntry(), list.Head());
}

TEST(ListFileLoad, RelativeNamesAreLookedForFromTheCurrentDirectory) {
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    const std::string a = dir.Write("sub/a.mod");
    // The first two lines are the same file written in two ways, and the third names nothing that
    // exists, so one entry is left.
    dir.Write("rel.lst", "sub/a.mod\r\n./sub/../sub/a.mod\r\nnone.mod\r\n");
    ScopedCurrentDir inside(dir.Path());
    const std::string here = std::filesystem::current_path().string();
    PlayList list;
    EXPECT_TRUE(list.LoadListFile("rel.lst"));
    EXPECT_EQ(Names(list), (std::vector<std::string>{here + "/sub/a.mod"})) << "one file, one entry";
    // The list's own name is made absolute too, so it still points at the same file after the
    // current directory changes.
    EXPECT_EQ(list.ListFileName(), here + "/rel.lst");
}

// The same file reached by differently written names is one entry, whichever way each name came.
TEST(ListFileLoad, NamesFromAListAndFromElsewhereMeetInOneForm) {
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    const std::string x = dir.Write("x.mod");
    // The current directory is sub, so "../x.mod" leads to x.mod in the folder above. The three
    // AddFile calls below spell that same path in other ways.
    const std::string listPath = dir.Write("sub/up.lst", "../x.mod\r\n");
    ScopedCurrentDir inside(dir.Path() + "/sub");
    PlayList list;
    ASSERT_TRUE(list.LoadListFile("up.lst"));
    list.AddFile(dir / "x.mod");
    list.AddFile(dir / "sub/./../x.mod");
    list.AddFile("..//x.mod");
    EXPECT_EQ(Names(list), (std::vector<std::string>{x}));
    // The lookup brings its argument into the same form first, so a spelling that was never added
    // still finds the entry.
    EXPECT_NE(list.FindEntry("../sub/../x.mod"), nullptr);
}

// A FIFO or a device given as a list file used to block the player or read for ever.
TEST(ListFileLoad, OnlyRegularFilesAreRead) {
    TempDir dir;
    const std::string fifo = dir / "pipe.lst";
    // Nobody writes to this pipe, so an ordinary blocking open for reading would wait here without
    // end.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    PlayList list;
    list.AddFile("/kept.mod");
    // /dev/zero has no end, and /dev/null would read as an empty list and wipe the entry; the
    // count of 1 shows that neither was read.
    for (const std::string& name : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
        EXPECT_FALSE(list.LoadListFile(name)) << name;
        EXPECT_EQ(list.ListFileError(), "not a regular file") << name;
        EXPECT_EQ(list.EntryCount(), 1) << name;
    }
    EXPECT_FALSE(list.LoadListFile(dir / "missing.lst"));
    EXPECT_EQ(list.ListFileError(), "no such file or directory");
}

// A list file that never ends in sight (a sparse file of zeros here) is read up to the bound.
TEST(ListFileLoad, AHugeFileIsReadUpToTheBound) {
    TempDir dir;
    const std::string a = dir.Write("a.mod");
    const std::string zeros = dir.Write("zeros.lst", a + "\r\n");
    // Stretches the file to three times the bound without writing the data. The added bytes read
    // as NUL, and control characters before a line are skipped, so they make no entry.
    ASSERT_EQ(::truncate(zeros.c_str(), static_cast<off_t>(kMaxListFileBytes) * 3), 0);
    PlayList list;
    // Reaching the bound is still a successful load; the cut is told through ListFileError.
    EXPECT_TRUE(list.LoadListFile(zeros));
    EXPECT_EQ(Names(list), std::vector<std::string>{a});
    EXPECT_NE(list.ListFileError().find("the rest was skipped"), std::string::npos);

    Lines seen;
    std::string many;
    // Here the number of lines is the limit and not the bytes: five lines too many, and exactly
    // kMaxListFileLines must arrive.
    for (std::size_t i = 0; i < kMaxListFileLines + 5; ++i) many += "x\n";
    const std::string manyPath = dir.Write("many.lst", many);
    const ListReadResult read = ReadListFile(manyPath, [&seen](const std::string& line) { seen.push_back(line); });
    EXPECT_TRUE(read.opened);
    EXPECT_TRUE(read.cut);
    EXPECT_EQ(seen.size(), kMaxListFileLines);

    // Exactly kMaxListFileBytes long, counting the line end: a file that just fits must not be
    // reported as cut. Its single line is far longer than a name may be but still counts as one.
    const std::string exact = dir.Write("exact.lst", std::string(kMaxListFileBytes - 1, 'y') + "\n");
    seen.clear();
    EXPECT_FALSE(ReadListFile(exact, [&seen](const std::string& line) { seen.push_back(line); }).cut);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(list.LoadListFile(dir.Write("small.lst", a + "\r\n")));
    EXPECT_EQ(list.ListFileError(), "") << "a complete load has nothing to say";
}

TEST(ListFileLoad, AFileThatCannotBeOpenedLeavesTheList) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.lst");
    // The inner Write also creates a.mod, which the good list below needs as an existing file.
    const std::string unreadable = dir.Write("locked.lst", dir.Write("a.mod") + "\r\n");
    ::chmod(unreadable.c_str(), 0);
    // Root can read the file in spite of mode 0, so the check for the unreadable list is left out
    // in that case.
    const bool rootReadsAnyway = ::access(unreadable.c_str(), R_OK) == 0;

    PlayList list;
    const std::string good = dir.Write("good.lst", dir / "a.mod" + "\r\n");
    ASSERT_TRUE(list.LoadListFile(good));
    // Makes two entries, one loaded and one added by hand; every failed load below has to leave
    // both, and the old list name, in place.
    list.AddFile("/kept.mod");
    for (const std::string& name : {dir / "missing.lst", dir / "folder.lst", std::string()}) {
        EXPECT_FALSE(list.LoadListFile(name)) << name;
        EXPECT_EQ(list.EntryCount(), 2) << name;
        EXPECT_EQ(list.ListFileName(), good) << name;
    }
    if (!rootReadsAnyway) {
        EXPECT_FALSE(list.LoadListFile(unreadable));
        EXPECT_EQ(list.EntryCount(), 2);
    }
}

TEST(ListFileLoad, AnEmptyFileEmptiesTheList) {
    TempDir dir;
    // The Ctrl-Z comes before the only name, so the file holds no lines. That is a successful load
    // of an empty list, unlike a file that cannot be opened.
    const std::string empty = dir.Write("empty.lst",
                                        " \r\n\t\x1a"
                                        "/whatever.mod\r\n");
    PlayList list;
    list.AddFile("/old.mod");
    EXPECT_TRUE(list.LoadListFile(empty));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.ListFileName(), empty);
}

TEST(ListFileLoad, KeepsTheCurrentSongPlayingWhenItIsInTheNewList) {
    TempDir dir;
    const std::string a = dir.Write("a.mod");
    const std::string b = dir.Write("b.mod");
    const std::string c = dir.Write("c.mod");
    PlayList list;
    list.AddFile(b);
    // Playing starts while b is the only entry; the load then replaces the entries around it.
    list.PlayEntry(list.Head());
    ASSERT_TRUE(list.LoadListFile(dir.Write("x.lst", a + "\r\n" + b + "\r\n" + c + "\r\n")));
    ASSERT_NE(list.PlayingEntry(), nullptr);
    EXPECT_EQ(list.PlayingEntry()->name, b);
    // The old list held nothing but b, so these neighbours can only come from the new one: the
    // current entry has been tied to its place there.
    EXPECT_EQ(list.CurrentEntry().prev->name, a);
    EXPECT_EQ(list.CurrentEntry().next->name, c);
}

// ---- Saving ----------------------------------------------------------------------------------

TEST(ListFileSave, RoundTripsTheSameFilesInTheSameOrder) {
    TempDir dir;
    std::vector<std::string> files;
    // Names that a careless writer or reader would change: capitals with a blank inside, a blank
    // at the end, and bytes above 0x7f.
    for (const char* name : {"z.mod", "A b.MOD", "m.mod ", "caf\xc3\xa9.mod"}) files.push_back(dir.Write(name));
    PlayList list;
    for (const std::string& file : files) list.AddFile(file);
    const std::string path = dir / "out.lst";
    ASSERT_TRUE(list.SaveListFile(path));
    EXPECT_EQ(TempDir::Read(path), FormatListFile(files));
    EXPECT_EQ(list.ListFileName(), path);

    PlayList reloaded;
    ASSERT_TRUE(reloaded.LoadListFile(path));
    EXPECT_EQ(Names(reloaded), files);
    // The files themselves plus out.lst.
    EXPECT_EQ(DirectoryListing(dir.Path()).size(), files.size() + 1);  // no temporary file left
}

TEST(ListFileSave, AnEmptyNameSavesToTheListFileName) {
    TempDir dir;
    PlayList list;
    EXPECT_FALSE(list.SaveListFile(""));  // no list file known yet
    const std::string path = dir.Write("known.lst", "old contents\r\n");
    // The one line names no existing file, so the list ends up empty, but the load succeeds and
    // sets the name that the empty argument falls back on.
    ASSERT_TRUE(list.LoadListFile(path));
    list.AddFile(dir.Write("a.mod"));
    ASSERT_TRUE(list.SaveListFile(""));
    EXPECT_EQ(TempDir::Read(path), dir / "a.mod" + "\r\n");

    list.ClearList();  // also forgets the list file
    EXPECT_EQ(list.ListFileName(), "");
    EXPECT_TRUE(list.SaveListFile(path));  // an empty list writes an empty file
    EXPECT_EQ(TempDir::Read(path), "");
}

TEST(ListFileSave, AFailedWriteKeepsTheOldList) {
    TempDir dir;
    const std::string path = dir.Write("keep.lst", "/old/one.mod\r\n/old/two.mod\r\n");
    PlayList list;
    for (int i = 0; i < 100; ++i) list.AddFile("/new/" + std::to_string(i) + ".mod");
    // A disk that fills up half-way through the list.
    list.SetListFileWriter([](int fd, std::string_view data) {
        // Half the text really reaches the descriptor before failure is reported, so the test
        // would catch a save that writes straight over the old file.
        WriteAll(fd, data.substr(0, data.size() / 2));
        return false;
    });
    // The replaced writer fails without setting errno itself, so this makes sure no older error
    // supplies the reason; a reason must be given all the same.
    errno = 0;
    EXPECT_FALSE(list.SaveListFile(path));
    EXPECT_EQ(TempDir::Read(path), "/old/one.mod\r\n/old/two.mod\r\n");
    // A failed save does not take over the name, so a later save with an empty name cannot go to
    // this path by accident.
    EXPECT_EQ(list.ListFileName(), "");
    EXPECT_FALSE(list.ListFileError().empty()) << "the window has a reason to show";
    EXPECT_EQ(DirectoryListing(dir.Path()), std::vector<std::string>{"keep.lst"});

    // A null writer selects the normal one again; the same list object must be able to save after
    // a failure.
    list.SetListFileWriter(nullptr);  // back to the real writer
    EXPECT_TRUE(list.SaveListFile(path));
    EXPECT_EQ(SplitListLines(TempDir::Read(path)).size(), 100u);
}

TEST(ListFileSave, FailsWithoutTouchingWhatCannotBeReplaced) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.lst");
    // A file inside makes the folder non-empty, so it could not be replaced by a rename or removed
    // as an empty one.
    dir.Write("folder.lst/inside", "x");
    PlayList list;
    list.AddFile("/a.mod");
    for (const std::string& name : {dir / "folder.lst", dir / "no/such/dir/x.lst"}) {
        EXPECT_FALSE(list.SaveListFile(name)) << name;
        EXPECT_EQ(list.ListFileName(), "") << name;
    }
    EXPECT_EQ(TempDir::Read(dir / "folder.lst/inside"), "x");
    EXPECT_EQ(DirectoryListing(dir.Path()), std::vector<std::string>{"folder.lst"});
}

// Saves a one-entry list as a user without special rights: as root every file is writable, so
// the save then runs in a child process that gives up root.
bool SaveAsOrdinaryUser(const std::string& path) {
    // Builds its own list, so the same code can run here or in the child.
    const auto save = [&path] {
        PlayList list;
        list.AddFile("/a.mod");
        return list.SaveListFile(path);
    };
    if (::geteuid() != 0) return save();
    const pid_t child = ::fork();
    // The group goes first, because after setuid the process would no longer have the right to
    // change it. _exit ends the child without running destructors or exit handlers, so it does not
    // remove the parent's temporary directory or print test results. Its codes are 0 for saved, 1
    // for refused and 2 for failing to give up root.
    if (child == 0) {
        const uid_t nobody = 65534;
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
        ::_exit(save() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not give up root";
    // A child that was killed by a signal counts as not saved.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ListFileSave, LeavesAListTheUserMayNotWriteAlone) {
    struct Case {
        mode_t mode;
        bool saved;
    };
    // The folder is opened to everyone in both cases, so a temporary file and a rename would be
    // permitted even over the 0444 list. The refusal therefore has to come from looking at the
    // mode of the list itself.
    for (const Case c : {Case{0444, false}, Case{0666, true}}) {
        TempDir dir;
        ::chmod(dir.Path().c_str(), 0777);
        const std::string path = dir.Write("list.lst", "old\r\n");
        ::chmod(path.c_str(), c.mode);
        EXPECT_EQ(SaveAsOrdinaryUser(path), c.saved) << std::oct << c.mode;
        EXPECT_EQ(TempDir::Read(path), c.saved ? "/a.mod\r\n" : "old\r\n") << std::oct << c.mode;
        EXPECT_EQ(DirectoryListing(dir.Path()), std::vector<std::string>{"list.lst"});
    }
}

TEST(ListFileSave, KeepsPermissionsAndFollowsLinks) {
    TempDir dir;
    const std::string real = dir.Write("real.lst", "old\r\n");
    ::chmod(real.c_str(), 0640);
    const std::string link = dir / "link.lst";
    std::filesystem::create_symlink(real, link);
    PlayList list;
    list.AddFile("/a.mod");
    ASSERT_TRUE(list.SaveListFile(link));
    // Renaming onto the link's own name would have turned it into a regular file and left real.lst
    // with the old text.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(TempDir::Read(real), "/a.mod\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    // The mask drops the file type bits. A newly created file would have a mode of its own, so
    // 0640 shows that the old one was carried over.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(list.ListFileName(), link);
}

// A full disk: the reason is the system's own.
TEST(ListFileSave, AFullDiskNamesItsReason) {
    TempDir dir;
    PlayList list;
    list.AddFile("/a.mod");
    // Writes nothing and leaves only errno behind, so the save has to pick up the reason before
    // its own clean-up calls can change it.
    list.SetListFileWriter([](int, std::string_view) {
        errno = ENOSPC;
        return false;
    });
    EXPECT_FALSE(list.SaveListFile(dir / "full.lst"));
    EXPECT_EQ(list.ListFileError(), "no space left on device");
    EXPECT_EQ(DirectoryListing(dir.Path()), Lines{});
    list.SetListFileWriter(nullptr);
    EXPECT_TRUE(list.SaveListFile(dir / "full.lst"));
    EXPECT_EQ(list.ListFileError(), "");
}

// A save cut short (a crash between writing and renaming) leaves its one temporary file; the
// next save replaces it instead of adding another.
TEST(ListFileSave, OneFixedTemporaryNameThatTheNextSaveReplaces) {
    TempDir dir;
    const std::string path = dir / "big.lst";
    // The temporary file lies beside the list, so the rename stays within one directory: big.lst
    // goes through .big.lst.saving.
    EXPECT_EQ(ListSaveTempName(path), dir / ".big.lst.saving");
    dir.Write(".big.lst.saving", "left by a crash");
    // The link points at a name that does not exist. Opening the temporary name through it would
    // create "elsewhere", which the check below looks for.
    std::filesystem::create_symlink(dir / "elsewhere", dir / ".other.lst.saving");
    PlayList list;
    list.AddFile("/a.mod");
    ASSERT_TRUE(list.SaveListFile(path));
    ASSERT_TRUE(list.SaveListFile(dir / "other.lst"));
    EXPECT_EQ(DirectoryListing(dir.Path()), (Lines{"big.lst", "other.lst"}));
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere")) << "a link at the temporary name is not followed";
    EXPECT_EQ(TempDir::Read(path), "/a.mod\r\n");
}

// A writable list in a folder that refuses new files is overwritten in place; a new list there
// cannot be made at all.
TEST(ListFileSave, AReadOnlyFolderStillTakesAWritableList) {
    TempDir dir;
    ::chmod(dir.Path().c_str(), 0777);
    // Root ignores these modes, so both saves go through SaveAsOrdinaryUser. The list at 0666 can
    // be written, but the folder at 0555 lets no file be created or renamed in it.
    std::filesystem::create_directory(dir / "locked");
    const std::string path = dir.Write("locked/list.lst", "old\r\n");
    ::chmod(path.c_str(), 0666);
    ::chmod((dir / "locked").c_str(), 0555);
    EXPECT_TRUE(SaveAsOrdinaryUser(path));
    EXPECT_EQ(TempDir::Read(path), "/a.mod\r\n");
    EXPECT_FALSE(SaveAsOrdinaryUser(dir / "locked/new.lst"));
    // Mode 0555 still allows listing. The folder becomes writable again afterwards so that its
    // contents can be removed.
    EXPECT_EQ(DirectoryListing(dir / "locked"), Lines{"list.lst"});
    ::chmod((dir / "locked").c_str(), 0755);
}

// A full disk under a folder that refuses new files: the save must go in place, and the space
// it needs cannot be had. Runs in a child with its own mount namespace (a 64 KiB tmpfs filled
// to the brim) that then gives up root, so the folder's permissions hold. Exit codes: 0 kept,
// 1 saved (it cannot have been), 2 the old list damaged, 77 no way to mount here.
int SaveInPlaceOnAFullDisk(const std::string& mountPoint) {
    // The new namespace and the recursive private setting keep the mount from spreading to the
    // rest of the system, and it goes away when the child ends. Any refusal along the way means
    // the test cannot be run here, not that it failed.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
        return 77;
    const uid_t nobody = 65534;
    // The folder belongs to root with mode 0755 and the list to the ordinary user, so after root
    // is given up the list can be overwritten but nothing new can be made beside it.
    const std::string folder = mountPoint + "/locked";
    const std::string path = folder + "/list.lst";
    std::vector<std::string> oldNames;
    // The sizes are what makes the test work: these 150 names take 4990 bytes, and the 220 new
    // ones below take 8910. With pages of 4096 bytes the old list holds two and the new one needs
    // a third, which the full disk cannot give.
    for (int i = 0; i < 150; ++i) oldNames.push_back("/music/old/module-number-" + std::to_string(i) + ".mod");
    const std::string oldText = FormatListFile(oldNames);
    if (::mkdir(folder.c_str(), 0755) != 0) return 77;
    std::ofstream(path, std::ios::binary) << oldText;
    if (::chown(path.c_str(), nobody, nobody) != 0) return 77;
    {
        // The rest of the disk.
        std::ofstream filler(mountPoint + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Tries up to 256 KiB, four times the size of the disk, and stops at the first write that
        // fails. Flushing after each block makes a full disk show at once and not only when the
        // stream closes.
        for (int i = 0; i < 64 && filler.write(block.data(), std::streamsize(block.size())); ++i) filler.flush();
    }
    // Only now, since mounting, creating the folder and changing the owner all needed root.
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) return 77;
    std::vector<std::string> newNames;
    for (int i = 0; i < 220; ++i) newNames.push_back("/music/new/a-longer-module-name-" + std::to_string(i) + ".mod");
    std::string reason;
    if (ReplaceFileContents(path, FormatListFile(newNames), WriteAll, &reason)) return 1;
    // Looks at the bytes and not only at the result: a save in place that truncated the file or
    // wrote part of it before running out of space is caught here.
    if (TempDir::Read(path) != oldText) return 2;
    // Exit code 3: the save failed and kept the list, but did not name the full disk as its
    // reason.
    if (reason.find("no space left on device") == std::string::npos) return 3;
    return 0;
}

TEST(ListFileSave, InPlaceOnAFullDiskLeavesTheOldBytes) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
    TempDir dir;
    const pid_t child = ::fork();
    // _exit keeps the child from returning into the test runner and going through the remaining
    // tests a second time.
    if (child == 0) ::_exit(SaveInPlaceOnAFullDisk(dir.Path()));
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // Code 77 is told apart from a failure, so a machine that forbids mounting skips the test.
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "mounting a tmpfs was refused here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: saved on a full disk, 2: the old list damaged, 3: no reason given";
}

}  // namespace
}  // namespace rdl
