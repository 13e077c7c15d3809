/*
 * Loads modules packed with gzip, bzip2, xz and zip and checks that the engine ends up with the
 * plain file's bytes, or refuses the file with a reason when it is damaged, too large or badly
 * named. The fixture writes built and packed bytes into a temporary directory; Load then puts each
 * path through a new Engine and copies out what the tests compare, so nothing carries over between
 * loads. An archive's entries are addressed as the archive's path, a slash and the entry's name:
 * PackedEntryNames returns such paths and Load takes them. The last two tests need no such files:
 * one loads the archive library by name, the other judges file names alone.
 */
#include "engine/packed.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/archive_library.h"
#include "engine/engine.h"
#include "tests/support/module_builder.h"
#include "tests/support/packed_writer.h"

namespace rdl {
namespace {

using test::ModuleBuilder;
using test::PackedItem;
using test::Packing;

class PackedTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "rdl-packed-XXXXXX").string();
        // mkdtemp creates the directory and writes its unique name over the six X's, so it needs a
        // buffer it may change; that is why `pattern` is a plain std::string.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        std::error_code error;
        // With an error code this does not throw, so a failed cleanup does not fail the test.
        std::filesystem::remove_all(m_dir, error);
    }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string path = m_dir + "/" + name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // A small module with one sine sample and one note. Tests that tell tunes apart give them
    // different titles, often different lengths too, so their images differ and a comparison shows
    // which one was loaded.
    static std::vector<uint8_t> Tune(const std::string& title, int sampleLength = 3000) {
        return ModuleBuilder()
            .Title(title)
            .Sample(1, test::SampleDef{"lead", ModuleBuilder::Sine(sampleLength)})
            .Cell(0, 0, 0, 1, 428)
            .Build();
    }

    // The bytes the engine holds after loading `path`, with its title and description.
    struct Loaded {
        bool ok = false;
        int32_t status = 0;
        std::string error;
        std::string title;
        std::string description;
        // Stays empty when the load fails.
        std::vector<uint8_t> image;
    };
    static Loaded Load(const std::string& path) {
        Engine e;
        Loaded l;
        l.ok = e.LoadModule(path);
        l.status = e.Status();
        l.error = e.LoadError();
        l.title = e.GetModuleTitle();
        l.description = e.ModuleDescription();
        // The image belongs to the engine, which ends with this function, so its bytes are copied
        // out.
        if (l.ok) l.image.assign(e.Module().image.get(), e.Module().image.get() + e.Module().fileSize);
        return l;
    }

    std::string m_dir;
};

TEST_F(PackedTest, EachPackingLoadsTheSameModuleAsThePlainFile) {
    const std::vector<uint8_t> tune = Tune("packed tune");
    // The measure for the packed loads: same bytes, same description.
    const Loaded plain = Load(Write("plain.mod", tune));
    ASSERT_TRUE(plain.ok) << plain.error;
    struct Case {
        Packing packing;
        std::string fileName;  // the content decides, so some names say nothing or the wrong thing
    };
    for (const Case& c :
         {Case{Packing::Gzip, "tune.mod.gz"}, Case{Packing::Bzip2, "tune.mod.bz2"}, Case{Packing::Xz, "tune.mod.xz"},
          Case{Packing::Zip, "tune.zip"}, Case{Packing::Zip, "tune.mdz"}, Case{Packing::Gzip, "tune.mod"},
          Case{Packing::Xz, "mod.tune"}, Case{Packing::Bzip2, "no-extension"}}) {
        const std::vector<uint8_t> packed = test::Pack(c.packing, {{"tune.mod", tune}});
        ASSERT_FALSE(packed.empty()) << test::PackingName(c.packing);
        const Loaded l = Load(Write(c.fileName, packed));
        EXPECT_TRUE(l.ok) << c.fileName << ": " << l.error;
        EXPECT_EQ(l.image, plain.image) << c.fileName;
        EXPECT_EQ(l.title, "packed tune") << c.fileName;
        EXPECT_EQ(l.description, plain.description) << c.fileName << ": the size is the unpacked module's";
    }
}

TEST_F(PackedTest, APlainModuleWithAPackedNameIsReadAsItIs) {
    const std::vector<uint8_t> tune = Tune("plain after all");
    // The names promise a packing the content does not have, and the content wins: the image is
    // the file as written.
    for (const char* name : {"x.zip", "x.mod.gz", "x.mdz"}) {
        const Loaded l = Load(Write(name, tune));
        EXPECT_TRUE(l.ok) << name << ": " << l.error;
        EXPECT_EQ(l.image, tune) << name;
    }
}

TEST_F(PackedTest, ContentSignaturesDecideThePacking) {
    struct Case {
        std::vector<uint8_t> head;
        PackedKind kind;
    };
    // The length is passed because some of these heads hold zero bytes, where a C string would
    // end.
    const auto bytes = [](const char* text, size_t n) { return std::vector<uint8_t>(text, text + n); };
    for (const Case& c : {
             // Two bytes of gzip's head are not enough. The xz head is split into two literals
             // because the 7 would otherwise be read as a further digit of \xFD. For "BZh" a level
             // digit is not enough, and for "PK" the two bytes after it count, so that a song's
             // title is not taken for a packing.
             Case{bytes("\x1F\x8B\x08\x00", 4), PackedKind::Gzip},
             Case{bytes("\x1F\x8B", 2), PackedKind::None},
             Case{bytes("\xFD"
                        "7zXZ\0\0",
                        7),
                  PackedKind::Xz},
             Case{bytes("BZh91AY&SY", 10), PackedKind::Bzip2},
             Case{bytes("BZh9\x17\x72\x45\x38\x50\x90", 10), PackedKind::Bzip2},
             Case{bytes("BZh1 my song title", 18), PackedKind::None},  // a title, not a stream
             Case{bytes("PK\x03\x04", 4), PackedKind::Zip},
             Case{bytes("PK\x05\x06", 4), PackedKind::Zip},
             Case{bytes("PKsong", 6), PackedKind::None},
             Case{bytes("M.K.", 4), PackedKind::None},
         }) {
        EXPECT_EQ(PackedKindOf(c.head.data(), c.head.size()), c.kind) << std::string(c.head.begin(), c.head.end());
    }
}

TEST_F(PackedTest, AnArchiveOfSeveralModulesListsEachAndLoadsEachByItsName) {
    const std::vector<uint8_t> first = Tune("first", 2000);
    const std::vector<uint8_t> second = Tune("second", 2500);
    const std::vector<uint8_t> third = Tune("third", 2700);
    // Its length cannot rule this text out, so leaving it off the list has to come from its name.
    const std::string text = "not a module, but long enough to be taken for one if names did not count";
    const std::vector<uint8_t> packed =
        test::Pack(Packing::Zip, {{"readme.txt", std::vector<uint8_t>(text.begin(), text.end())},
                                  {"first.mod", first},
                                  {"songs/MOD.second", second},
                                  {"__MACOSX/songs/._third.mod", third},
                                  {"songs/deeper/Third.MOD", third}});
    const std::string archive = Write("collection.zip", packed);
    const std::vector<std::string> names = PackedEntryNames(archive);
    // The entries come in the archive's order with their folders kept. readme.txt has no module
    // name, and the copy under __MACOSX is left out although its name ends in .mod.
    ASSERT_EQ(names, (std::vector<std::string>{archive + "/first.mod", archive + "/songs/MOD.second",
                                               archive + "/songs/deeper/Third.MOD"}));
    const std::vector<std::vector<uint8_t>> expected = {first, second, third};
    for (size_t i = 0; i < names.size(); ++i) {
        const Loaded l = Load(names[i]);
        EXPECT_TRUE(l.ok) << names[i] << ": " << l.error;
        EXPECT_EQ(l.image, expected[i]) << names[i];
    }
    EXPECT_EQ(Load(archive).image, first) << "the archive itself plays its first module";

    const Loaded missing = Load(archive + "/songs/none.mod");
    // A name that is not in the archive is an error; the load does not fall back to the first
    // module.
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("no entry"), std::string::npos) << missing.error;
}

// Valid gzip files as gzip reads them: members joined (cat a.gz b.gz), zero padding after the
// last member, and a module packed twice; a damaged later member is still damage.
TEST_F(PackedTest, GzipFilesAreReadAsGzipReadsThem) {
    const std::vector<uint8_t> tune = Tune("gzip forms", 4000);
    // Each call makes a complete gzip file, so joining two results gives a file of two members.
    const auto gz = [](const std::vector<uint8_t>& bytes) { return test::Pack(Packing::Gzip, {{"", bytes}}); };
    const auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Neither part is the whole tune, so the image is right only if the members are unpacked one
    // after the other.
    const std::vector<uint8_t> head(tune.begin(), tune.begin() + 1500);
    const std::vector<uint8_t> tail(tune.begin() + 1500, tune.end());
    std::vector<uint8_t> damaged = join(gz(head), gz(tail));
    // One bit changes in the last eight bytes, the second member's trailer. The first member stays
    // whole, so a reader that stopped checking after it would miss the damage.
    damaged[damaged.size() - 6] ^= 0x40;  // the second member's length field
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
    };
    // In the file of three members the middle one unpacks to nothing, which must not be taken for
    // the end of the file. In twice.gz the first unpacking gives another gzip file, which has to
    // be unpacked in turn.
    const Case cases[] = {
        {"members.gz", join(gz(head), gz(tail)), true},
        {"three members.gz", join(join(gz(head), gz({})), gz(tail)), true},
        {"padded.gz", join(gz(tune), std::vector<uint8_t>(4096, 0)), true},
        {"twice.gz", gz(gz(tune)), true},
        {"damaged member.gz", damaged, false},
    };
    for (const Case& c : cases) {
        const Loaded l = Load(Write(c.name, c.bytes));
        EXPECT_EQ(l.ok, c.ok) << c.name << ": " << l.error;
        if (c.ok) {
            EXPECT_EQ(l.image, tune) << c.name;
        }
    }
}

// A member's name lives inside its archive: "../" and absolute names are no entries, and
// "archive.zip/../x.mod" never reads the file beside the archive nor such a member.
TEST_F(PackedTest, MemberNamesNeverLeaveTheArchive) {
    const std::vector<uint8_t> inside = Tune("inside");
    const std::vector<uint8_t> outside = Tune("outside", 2200);
    // The two folders make "../../x.mod", followed from the archive's own directory, lead to the
    // outside tune written next.
    std::filesystem::create_directories(m_dir + "/a/b");
    Write("x.mod", outside);
    // Two entries have plain names, so the list names entries; with a single module it would hold
    // only the archive's path.
    const std::string archive = Write("a/b/t.zip", test::Pack(Packing::Zip, {{"../../x.mod", inside},
                                                                             {"/abs/y.mod", inside},
                                                                             {"a/./b.mod", inside},
                                                                             {"one.mod", inside},
                                                                             {"two.mod", inside}}));
    // A "." inside a name rules it out as well as ".." or a leading slash.
    EXPECT_EQ(PackedEntryNames(archive), (std::vector<std::string>{archive + "/one.mod", archive + "/two.mod"}));
    // Asked for outright, these names are refused too, although the archive holds members called
    // exactly that.
    for (const std::string& name : {archive + "/../../x.mod", archive + "//abs/y.mod", archive + "/a/./b.mod"}) {
        const Loaded l = Load(name);
        EXPECT_FALSE(l.ok) << name;
        EXPECT_NE(l.image, outside) << name;
    }
    // Alone in its archive, an unsafe name is not played either.
    const std::string lone = Write("lone.zip", test::Pack(Packing::Zip, {{"../x.mod", inside}}));
    EXPECT_FALSE(Load(lone).ok);
}

// A zip whose first entry streams far more zeros than any module (sizes after the data, no
// central directory to skip by): listing and loading stop unpacking it at the bound, so the
// module behind it is not reached, and the load says why.
TEST_F(PackedTest, AStreamedBombIsUnpackedOnlyUpToTheBound) {
    // The `false` leaves the size undeclared in front of the data, so the entry's size shows only
    // as it is unpacked.
    std::vector<uint8_t> packed = test::Pack(
        Packing::Zip, {{"bomb.mod", std::vector<uint8_t>(PackedSizeBound() * 8, 0), false}, {"x.mod", Tune("behind")}});
    // The signature that starts each record of a zip's central directory. Cutting the file at the
    // first one leaves the entries' data and nothing that tells where the second entry begins.
    const uint8_t central[] = {'P', 'K', 1, 2};
    const auto at = std::search(packed.begin(), packed.end(), std::begin(central), std::end(central));
    // Without a match there would be nothing to cut, and the test would run on an ordinary zip.
    ASSERT_NE(at, packed.end());
    packed.erase(at, packed.end());
    const std::string archive = Write("bomb.zip", packed);
    // The listing gives up inside the first entry, finds no names and falls back to the archive's
    // own path.
    EXPECT_EQ(PackedEntryNames(archive), std::vector<std::string>{archive});
    // Asking for x.mod makes no difference: the way to it leads through the first entry, so both
    // loads end with the same reason.
    for (const std::string& name : {archive, archive + "/x.mod"}) {
        const Loaded l = Load(name);
        EXPECT_FALSE(l.ok) << name;
        EXPECT_NE(l.error.find("more than a MOD module can hold"), std::string::npos) << name << ": " << l.error;
    }
}

TEST_F(PackedTest, AFileOrAnArchiveOfOneModuleStandsForItself) {
    const std::vector<uint8_t> tune = Tune("alone");
    const std::string plain = Write("alone.mod", tune);
    const std::string zip = Write("alone.zip", test::Pack(Packing::Zip, {{"alone.mod", tune}}));
    const std::string gz = Write("alone.mod.gz", test::Pack(Packing::Gzip, {{"", tune}}));
    // Without a module name inside, every file of the archive counts.
    const std::string unnamed = Write("unnamed.zip", test::Pack(Packing::Zip, {{"song", tune}}));
    // Five ways to a list of one: a plain file, a zip with one module, a gzip file, a zip whose
    // only entry has no module name, and a path where no file is. The absent file is no error
    // here; the list just gives back its path.
    for (const std::string& path : {plain, zip, gz, unnamed, m_dir + "/absent.zip"})
        EXPECT_EQ(PackedEntryNames(path), std::vector<std::string>{path});
    EXPECT_EQ(Load(unnamed).image, tune);
}

TEST_F(PackedTest, AnUnpackedSizeBeyondTheLargestModuleIsRefusedWithItsReason) {
    // Zeros pack to almost nothing; unpacked they are far more than any MOD header can address.
    const std::vector<uint8_t> zeros(PackedSizeBound() * 3, 0);
    struct Case {
        Packing packing;
        // Varied for zip only: with the size declared an entry can be judged by its header,
        // without it only by unpacking.
        bool declareSize;
    };
    for (const Case& c : {Case{Packing::Gzip, true}, Case{Packing::Bzip2, true}, Case{Packing::Xz, true},
                          Case{Packing::Zip, true}, Case{Packing::Zip, false}}) {
        PackedItem item{"bomb.mod", zeros, c.declareSize};
        const std::vector<uint8_t> packed = test::Pack(c.packing, {item});
        ASSERT_FALSE(packed.empty());
        // The packed file is less than a hundredth of the zeros, so it is the unpacked size that
        // gets refused and not the file's own.
        ASSERT_LT(packed.size(), zeros.size() / 100) << test::PackingName(c.packing);
        const std::string name = std::string("bomb-") + test::PackingName(c.packing) + (c.declareSize ? "" : "-stream");
        const Loaded l = Load(Write(name, packed));
        EXPECT_FALSE(l.ok) << name;
        EXPECT_EQ(l.status, BadModule) << name;
        EXPECT_NE(l.error.find("more than a MOD module can hold"), std::string::npos) << name << ": " << l.error;
    }
    // Exactly the bound is still a module's size (the bytes are not one, which the loader says).
    std::vector<uint8_t> largest = Tune("largest");
    // A real tune filled up with zeros to exactly the bound. It loads, so the bound itself is
    // still allowed and only more than that is refused.
    largest.resize(PackedSizeBound(), 0);
    const Loaded l = Load(Write("largest.gz", test::Pack(Packing::Gzip, {{"", largest}})));
    EXPECT_TRUE(l.ok) << l.error;
}

TEST_F(PackedTest, DamagedPackedFilesAreLoadErrors) {
    // Noise, so that the packed file is long enough to damage in its middle.
    std::vector<int8_t> noise(6000);
    uint32_t seed = 12345;
    // A fixed seed gives the same noise in each run. The top byte is taken because the low bits of
    // such a generator repeat after few steps.
    for (int8_t& v : noise) v = static_cast<int8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    const std::vector<uint8_t> tune =
        ModuleBuilder().Title("damaged").Sample(1, test::SampleDef{"noise", noise}).Cell(0, 0, 0, 1, 428).Build();
    struct Case {
        Packing packing;
        bool truncate;  // cut in half; otherwise bytes in the middle are overwritten
    };
    for (const Case& c : {Case{Packing::Gzip, true}, Case{Packing::Gzip, false}, Case{Packing::Bzip2, true},
                          Case{Packing::Bzip2, false}, Case{Packing::Xz, true}, Case{Packing::Xz, false},
                          Case{Packing::Zip, true}, Case{Packing::Zip, false}}) {
        std::vector<uint8_t> packed = test::Pack(c.packing, {{"damaged.mod", tune}});
        // Keeps the damage inside the file: with 201 bytes the overwritten range is 67 to 106.
        ASSERT_GT(packed.size(), 200u);
        if (c.truncate) {
            packed.resize(packed.size() / 2);
        } else {
            // XOR with a value other than zero changes each of the 40 bytes, whatever it was
            // before.
            for (size_t i = packed.size() / 3; i < packed.size() / 3 + 40; ++i) packed[i] ^= 0x5A;
        }
        const std::string name = std::string(test::PackingName(c.packing)) + (c.truncate ? "-cut" : "-overwritten");
        const Loaded l = Load(Write(name, packed));
        EXPECT_FALSE(l.ok) << name;
        EXPECT_FALSE(l.error.empty()) << name;
        // A failed load leaves no title, even where the start of the module could still be
        // unpacked.
        EXPECT_EQ(l.title, "") << name;
    }
    // An intact archive without entries is refused as well, with a reason of its own.
    const Loaded empty = Load(Write("empty.zip", test::Pack(Packing::Zip, {})));
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.error, "the archive holds no module");
}

TEST_F(PackedTest, MutatedPackedFilesLoadOrFailButNeverReadOutsideTheirData) {
    const std::vector<uint8_t> tune = Tune("mutated", 2500);
    // The fixed seed makes the same changes in each run, so a round that fails can be repeated.
    uint32_t seed = 99;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (const Packing packing : {Packing::Gzip, Packing::Bzip2, Packing::Xz, Packing::Zip}) {
        // A compressed single file holds one module, an archive two.
        std::vector<PackedItem> items = {{"a.mod", tune}};
        if (packing == Packing::Zip) items.push_back({"b.mod", tune});
        const std::vector<uint8_t> packed = test::Pack(packing, items);
        ASSERT_FALSE(packed.empty());
        for (int round = 0; round < 60; ++round) {
            std::vector<uint8_t> bytes = packed;
            // One to eight changes; two can fall on the same byte, and a new value can equal the
            // old one, so a file may even come out unchanged.
            const int changes = 1 + static_cast<int>(next() % 8);
            for (int k = 0; k < changes; ++k) bytes[next() % bytes.size()] = static_cast<uint8_t>(next() >> 24);
            // Each third round also changes the length, to at least 4 bytes and at most 3 more
            // than before: 1000 bytes become 4 to 1003, with zeros for those added.
            if (round % 3 == 0) bytes.resize(4 + next() % bytes.size());
            const std::string path = Write("mutated", bytes);
            const Loaded l = Load(path);
            // Either result is fine, since a changed byte may not matter to the module. What does
            // load has to stay within the bound.
            if (l.ok) {
                EXPECT_LE(l.image.size(), PackedSizeBound());
            }
            // Listing a damaged file and loading what it lists have to come through as well; the
            // results are not looked at.
            for (const std::string& name : PackedEntryNames(path)) Load(name);
        }
    }
}

TEST_F(PackedTest, AnEntryNameNeedsAnArchiveBeforeIt) {
    const std::string plain = Write("plain.mod", Tune("plain"));
    // The file in front of the slash exists but is a plain module, so the error is about the
    // missing archive and not about a missing entry.
    const Loaded l = Load(plain + "/inner.mod");
    EXPECT_FALSE(l.ok);
    EXPECT_NE(l.error.find("not an archive"), std::string::npos) << l.error;
    // Here nothing exists in front of the entry's name, and only the failure is asked for.
    EXPECT_FALSE(Load(m_dir + "/nowhere/inner.mod").ok);
}

TEST(ArchiveLibrary, LoadsWithEveryCallOrNamesWhatIsMissing) {
    struct Case {
        const char* soname;
        bool loads;
        const char* reason;  // a part of the error when it does not load
    };
    // The three outcomes: a library with all the calls, one that cannot be found, and one that
    // opens but lacks a call. The error has to name the library, and in the last case the call
    // too.
    const Case cases[] = {
        {kArchiveSoname, true, ""},
        {"librondelay-no-such-library.so.1", false, "librondelay-no-such-library.so.1"},
        // A library that is there but is no libarchive.
        {"libm.so.6", false, "libm.so.6 has no archive_read_new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soname);
        std::string error;
        const ArchiveLibrary* library = LoadArchiveLibraryNamed(c.soname, error);
        // An ASSERT, because the calls below go through this pointer.
        ASSERT_EQ(library != nullptr, c.loads) << error;
        if (!c.loads) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            continue;
        }
        // The calls work: an empty reader opens nothing and frees cleanly.
        archive* a = library->readNew();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(library->supportFormatZip(a), ARCHIVE_OK);
        EXPECT_EQ(library->readFree(a), ARCHIVE_OK);
    }
    std::string error;
    // The ordinary way in, which takes no library name.
    EXPECT_NE(LoadArchiveLibrary(error), nullptr) << error;
}

TEST(PackedNames, ModuleAndPackedNames) {
    struct Case {
        // The two answers are independent. "mod.song.xz" is both, by its "mod." in front and its
        // packing at the end, while "song.mod.gz" is only packed. "mod" and "module.txt" are
        // neither because the prefix needs its dot, and "notes.txt.gz" is neither because no
        // module name is left without the .gz.
        const char* name;
        bool module;
        bool packed;
    };
    for (const Case& c :
         {Case{"song.mod", true, false}, Case{"SONG.MOD", true, false}, Case{"mod.song", true, false},
          Case{"Mod.Song", true, false}, Case{"module.txt", false, false}, Case{"mod", false, false},
          Case{"song.zip", false, true}, Case{"song.MDZ", false, true}, Case{"song.mod.gz", false, true},
          Case{"mod.song.xz", true, true}, Case{"song.mod.BZ2", false, true}, Case{"notes.txt.gz", false, false}}) {
        EXPECT_EQ(IsModuleFileName(c.name), c.module) << c.name;
        EXPECT_EQ(IsPackedFileName(c.name), c.packed) << c.name;
    }
}

}  // namespace
}  // namespace rdl
