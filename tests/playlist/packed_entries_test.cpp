// Modules inside archives in the play list: "archive.zip/inner.mod" entries survive a saved list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/packed.h"
#include "playlist/playlist.h"
#include "tests/playlist/temp_dir.h"
#include "tests/support/packed_writer.h"

namespace rdl {
namespace {

using testing::ScopedCurrentDir;
using testing::TempDir;

// Follows the next links from the head, so comparing two results checks the order of the entries
// as well as their names.
std::vector<std::string> Names(const PlayList& list) {
    std::vector<std::string> names;
    for (const PlayListEntry* entry = list.Head(); entry; entry = entry->next) names.push_back(entry->name);
    return names;
}

// Built from the byte range and not from a C string, so zero bytes in the packed data reach the
// file.
std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(PackedEntries, ACollectionsEntriesComeBackFromASavedList) {
    TempDir dir;
    const std::vector<uint8_t> song(3000, 1);
    const std::string archive =
        dir.Write("set.zip", Text(test::Pack(test::Packing::Zip, {{"a.mod", song}, {"dir/mod.b", song}})));
    const std::string plain = dir.Write("plain.mod", Text(song));
    PlayList list;
    for (const std::string& name : PackedEntryNames(archive)) list.AddFile(name);
    list.AddFile(plain);
    // PackedEntryNames has to return full paths, archive name first, in packing order. An entry in
    // a folder keeps that folder, and an ordinary file can follow archive entries in the same
    // list.
    const std::vector<std::string> expected = {archive + "/a.mod", archive + "/dir/mod.b", plain};
    ASSERT_EQ(Names(list), expected);
    ASSERT_TRUE(list.SaveListFile(dir / "set.lst"));

    // A second, empty list makes sure the names can only have come from the saved file.
    PlayList reloaded;
    ASSERT_TRUE(reloaded.LoadListFile(dir / "set.lst"));
    EXPECT_EQ(Names(reloaded), expected);
}

TEST(PackedEntries, OnlyNamesBelowAnArchiveCountAsEntries) {
    TempDir dir;
    const std::string archive = dir.Write("set.mdz", Text(test::Pack(test::Packing::Zip, {{"a.mod", {1, 2}}})));
    const std::string gz = dir.Write("x.gz", Text(test::Pack(test::Packing::Gzip, {{"", {1, 2}}})));
    const std::string plain = dir.Write("plain.mod", "M.K.");
    std::filesystem::create_directory(dir / "folder");
    // Needed for the relative case "set.mdz/a.mod", which resolves only while the temporary
    // directory is current.
    ScopedCurrentDir inside(dir.Path());
    struct Case {
        std::string name;
        bool entry;
    };
    // Only the archive part has to exist: "/any/name" counts although the zip holds just a.mod.
    // The gzip file does not count as an archive here, and neither does a folder, a missing zip or
    // an archive name with nothing after the slash.
    for (const Case& c :
         {Case{archive + "/a.mod", true}, Case{archive + "/any/name", true}, Case{"set.mdz/a.mod", true},
          Case{archive, false}, Case{archive + "/", false}, Case{gz + "/a.mod", false}, Case{plain + "/a.mod", false},
          Case{dir / "folder/a.mod", false}, Case{dir / "missing.zip/a.mod", false}, Case{"", false}}) {
        EXPECT_EQ(IsArchiveEntryName(c.name), c.entry) << c.name;
    }
}

}  // namespace
}  // namespace rdl
