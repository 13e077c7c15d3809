// Packed modules and Amiga names in the module dialog's filter and in drops: a dropped
// collection adds each of its modules, named "archive.zip/inner.mod".

#include <QDir>
#include <QFile>

#include "engine/module_names.h"
#include "playlist/file_dialogs.h"
#include "tests/support/packed_writer.h"
#include "window_fixture.h"

namespace rdl::test {
namespace {

// Checks which file names the module filter lets through and what a dropped folder turns into. The
// filter tests take the dialog's filter string apart and match names against its patterns. The
// drop test writes archives through this helper, which creates missing parent folders first, then
// compares the expanded paths and the resulting play list entries.
std::string WriteBytes(const QString& path, const std::vector<uint8_t>& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path.toStdString();
}

TEST(ModuleNameFilter, ShowsAmigaNamesAndPackedFilesInAnyCase) {
    // Keeps what follows the first bracket, cuts the closing one and splits at spaces: "X (*.a
    // *.b)" gives "*.a" and "*.b".
    const QStringList patterns = ModuleNameFilter().section('(', 1).chopped(1).split(' ');
    const auto shown = [&](const QString& name) {
        // QDir::match ignores case, so one lower-case pattern also covers "B.MOD".
        return std::any_of(patterns.begin(), patterns.end(), [&](const QString& p) { return QDir::match(p, name); });
    };
    for (const char* name :
         {"a.mod", "B.MOD", "mod.tune", "MOD.Tune", "set.zip", "set.MDZ", "a.mod.gz", "a.mod.bz2", "a.mod.XZ"}) {
        EXPECT_TRUE(shown(name)) << name;
    }
    for (const char* name : {"a.mo", "module", "a.lst", "a.wav", "readme.txt"}) EXPECT_FALSE(shown(name)) << name;
    EXPECT_TRUE(ModuleNameFilter().startsWith("MOD Files ("));
}

TEST(ModuleNameFilter, ShowsTheOtherFormatsTheLibraryLists) {
    SetOtherModuleExtensionSource([] { return std::vector<std::string>{"xm", "s3m", "it"}; });
    const QStringList patterns = ModuleNameFilter().section('(', 1).chopped(1).split(' ');
    for (const char* name : {"a.xm", "B.S3M", "c.It", "d.mod"}) {
        EXPECT_TRUE(std::any_of(patterns.begin(), patterns.end(), [&](const QString& p) {
            return QDir::match(p, name);
        })) << name;
    }
    // The source is set through a free function and would outlast this test, so it is cleared for
    // those that follow.
    SetOtherModuleExtensionSource(nullptr);
}

TEST_F(ListWindowTest, DroppedFoldersTakePackedFilesAndCollectionsAddEachModule) {
    const std::vector<uint8_t> song(3000, 1);
    const QString drop = m_home.path() + "/drop";
    const std::string zip = WriteBytes(drop + "/b-set.zip", Pack(Packing::Zip, {{"x.mod", song}, {"y.mod", song}}));
    const std::string one = WriteBytes(drop + "/c-one.mdz", Pack(Packing::Zip, {{"only.mod", song}}));
    const std::string gz = WriteBytes(drop + "/d.mod.gz", Pack(Packing::Gzip, {{"", song}}));
    const std::string amiga = MakeFile("drop/mod.e");
    const std::string plain = MakeFile("drop/a.mod");
    MakeFile("drop/notes.txt.gz");  // packed, but not a module by its name
    const QStringList found = ExpandDroppedPaths({drop});
    QStringList expected;
    // Expected in name order, not the order the files were created in.
    for (const std::string& name : {plain, zip, one, gz, amiga}) expected << QString::fromStdString(name);
    EXPECT_EQ(found, expected);

    EXPECT_TRUE(m_context.fileDialogs.addDroppedPaths({drop.toStdString()}));
    // Five files give six entries: the zip with two modules is split, while the archive holding
    // one keeps its plain path.
    EXPECT_EQ(Names(), (std::vector<std::string>{plain, zip + "/x.mod", zip + "/y.mod", one, gz, amiga}));
}

}  // namespace
}  // namespace rdl::test
