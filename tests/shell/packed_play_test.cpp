// A zipped collection on the play list plays module after module, each named archive/inner.
#include <QFile>

#include "engine/packed.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/packed_writer.h"
#include "ui/command_ids.h"

namespace rdl::test {
namespace {

class PackedPlayTest : public ShellTest {};

TEST_F(PackedPlayTest, ACollectionPlaysEachOfItsModules) {
    std::vector<PackedItem> items;
    // Two small modules that differ in their title, so the text shown tells which of them is
    // loaded.
    for (const char* title : {"first inside", "second inside"}) {
        ModuleBuilder b;
        b.Title(title)
            .Sample(1, SampleDef{"tone", ModuleBuilder::Square(512), 0, 512})
            .Order({0})
            .Cell(0, 0, 0, 1, 428);
        // The file name is the first word of the title: "first inside" has its space at 5, which
        // gives "first.mod".
        items.push_back({std::string(title).substr(0, std::string(title).find(' ')) + ".mod", b.Build()});
    }
    const std::vector<uint8_t> zip = Pack(Packing::Zip, items);
    QFile file(QString::fromStdString(Path("set.zip")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(zip.data()), static_cast<qint64>(zip.size()));
    file.close();
    // The archive is not added itself; each module in it becomes an entry of its own, so one zip
    // gives two.
    for (const std::string& entry : PackedEntryNames(Path("set.zip"))) list.AddFile(entry);
    ASSERT_EQ(list.EntryCount(), 2);
    Start();
    EXPECT_EQ(Text(3015), "\"first inside\" 4 channel");
    EXPECT_EQ(window->Frame()->windowTitle(), "Rondelay/2 (alpha) - first.mod");
    EXPECT_EQ(player->LoadedFile(), Path("set.zip") + "/first.mod");
    window->Button(cmd::PlayButton)->click();
    Notify();
    // Stopping moves the list on: the second module is loaded without any further command.
    window->Button(cmd::StopButton)->click();
    Notify();
    EXPECT_EQ(Text(3015), "\"second inside\" 4 channel");
    // No message box may have come up on the way.
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace rdl::test
