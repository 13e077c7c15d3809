// One play-list entry per song of a module: the names "game.mod#2", the entries a file adds, the
// loader that plays the named song, and list files that keep such entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/subsong_name.h"
#include "playlist/playlist.h"
#include "tests/playlist/temp_dir.h"
#include "tests/support/module_builder.h"

namespace rdl {
namespace {

using test::ModuleBuilder;
using testing::TempDir;

std::vector<std::string> Names(const PlayList& list) {
    std::vector<std::string> names;
    for (const PlayListEntry* entry = list.Head(); entry; entry = entry->next) names.push_back(entry->name);
    return names;
}

std::string Bytes(const ModuleBuilder& b) {
    const std::vector<uint8_t> bytes = b.Build();
    return std::string(bytes.begin(), bytes.end());
}

// Three songs for the tracker's rules: each pattern loops on itself. The classic rule takes each
// jump back once and plays on through all three: one song.
ModuleBuilder ThreeSongs() {
    ModuleBuilder b;
    b.Title("three").Channels(4);
    b.Sample(1, test::SampleDef{"tone", ModuleBuilder::Square(64, 8, 60), 0, 64, 64, 0, -1});
    b.Order({0, 1, 2});
    for (int p = 0; p < 3; ++p) b.Cell(p, 0, 0, 1, 428 - p * 100).Cell(p, 7, 1, 0, 0, 0xB, p);
    return b;
}

ModuleBuilder OneSong() {
    ModuleBuilder b = ThreeSongs();
    b.Order({0});
    return b;
}

TEST(SubsongNames, SplitOnlyASongNumber) {
    const struct {
        std::string name;
        std::string path;
        int32_t number;
    } cases[] = {
        {"/m/game.mod#2", "/m/game.mod", 2},       {"/m/a.zip/in.mod#12", "/m/a.zip/in.mod", 12},
        {"/m/game.mod#256", "/m/game.mod", 256},   {"/m/game.mod#257", "/m/game.mod#257", 0},
        {"/m/game.mod#0", "/m/game.mod#0", 0},     {"/m/game.mod#02", "/m/game.mod#02", 0},
        {"/m/game.mod#", "/m/game.mod#", 0},       {"/m/game.mod#2x", "/m/game.mod#2x", 0},
        {"/m/game#1/x.mod", "/m/game#1/x.mod", 0}, {"#3", "#3", 0},
        {"/m/game.mod", "/m/game.mod", 0},
    };
    for (const auto& c : cases) {
        const SubsongName split = SplitSubsongName(c.name);
        EXPECT_EQ(split.path, c.path) << c.name;
        EXPECT_EQ(split.number, c.number) << c.name;
        if (c.number > 0) {
            EXPECT_EQ(SubsongEntryName(split.path, split.number), c.name);
        }
    }
}

TEST(SubsongNames, AFileAddsOneEntryPerSongOfTheMode) {
    TempDir dir;
    const std::string three = dir.Write("three.mod", Bytes(ThreeSongs()));
    const std::string one = dir.Write("one.mod", Bytes(OneSong()));
    const std::string broken = dir.Write("broken.mod", "not a module");
    SetSubsongCountMode(true);
    EXPECT_EQ(SubsongEntryNames(three), (std::vector<std::string>{three + "#1", three + "#2", three + "#3"}));
    EXPECT_EQ(SubsongEntryNames(one), std::vector<std::string>{one});
    EXPECT_EQ(SubsongEntryNames(broken), std::vector<std::string>{broken});
    EXPECT_EQ(SubsongLabel(three + "#2"), " [2/3]");
    EXPECT_EQ(SubsongLabel(three), "");
    SetSubsongCountMode(false);
    EXPECT_EQ(SubsongEntryNames(three), std::vector<std::string>{three});
    SetSubsongCountMode(true);
}

TEST(SubsongNames, TheLoaderPlaysTheSongNamed) {
    TempDir dir;
    const std::string three = dir.Write("three.mod", Bytes(ThreeSongs()));
    Engine e;
    e.EngineOpen(44100, 16, 2);
    e.SetAccurate(true);
    for (int32_t k = 1; k <= 3; ++k) {
        ASSERT_TRUE(e.LoadModule(three + "#" + std::to_string(k))) << e.LoadError();
        EXPECT_EQ(e.CurrentSubsong(), k - 1);
        e.Play();
        EXPECT_EQ(e.GetPosition(), k - 1);
        e.Stop();
    }
    EXPECT_FALSE(e.LoadModule(three + "#4"));
    EXPECT_NE(e.LoadError().find("no song 4"), std::string::npos) << e.LoadError();
    EXPECT_EQ(e.Status(), Idle);
    EXPECT_FALSE(e.LoadModule(dir / "missing.mod#2"));
    // A file whose own name ends in a song number is that file.
    const std::string literal = dir.Write("odd.mod#3", Bytes(OneSong()));
    ASSERT_TRUE(e.LoadModule(literal)) << e.LoadError();
    EXPECT_EQ(e.CurrentSubsong(), 0);
}

TEST(SubsongNames, ListFilesKeepSongEntriesAndOldListsStillLoad) {
    TempDir dir;
    const std::string three = dir.Write("three.mod", Bytes(ThreeSongs()));
    const std::string one = dir.Write("one.mod", Bytes(OneSong()));
    SetSubsongCountMode(true);
    PlayList list;
    for (const std::string& path : {three, one})
        for (const std::string& song : SubsongEntryNames(path)) list.AddFile(song);
    const std::vector<std::string> names = {three + "#1", three + "#2", three + "#3", one};
    ASSERT_EQ(Names(list), names);
    const std::string saved = dir / "songs.lst";
    ASSERT_TRUE(list.SaveListFile(saved));
    EXPECT_EQ(TempDir::Read(saved), three + "#1\r\n" + three + "#2\r\n" + three + "#3\r\n" + one + "\r\n");
    PlayList loaded;
    ASSERT_TRUE(loaded.LoadListFile(saved));
    EXPECT_EQ(Names(loaded), names);

    // A list of plain names, as older lists are, loads as it did; a song of a missing file is
    // skipped like any missing file.
    const std::string old = dir.Write("old.lst", three + "\r\n" + one + "\r\n" + (dir / "gone.mod#2") + "\r\n");
    ASSERT_TRUE(loaded.LoadListFile(old));
    EXPECT_EQ(Names(loaded), (std::vector<std::string>{three, one}));
}

}  // namespace
}  // namespace rdl
