// "Export WAV..." from the File menu: the save dialog's name, the file the player's current sound
// gives (the bytes rondelay-render writes for the same options), playback going on, and a
// cancelled or failed export leaving nothing behind.
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <fstream>
#include <iterator>

#include "audio/render_wav.h"
#include "shell/export_wav.h"
#include "tests/shell/shell_fixture.h"
#include "ui/command_ids.h"

namespace rdl::test {
namespace {

// The file is read as raw bytes. One that cannot be opened gives an empty vector instead of an
// error, so a caller comparing two files has to check that there is something in them. The extra
// parentheses keep the compiler from reading the line as a function declaration.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ExportTest : public ShellTest {
protected:
    // The runner set by AnswerSaveDialog captures this fixture, so it is taken out before the
    // fixture goes away.
    void TearDown() override {
        SetExportNameRunner(nullptr);
        ShellTest::TearDown();
    }

    // Two samples on four channels; `slow` makes the song last most of an hour.
    std::string Song(const std::string& name, bool slow = false) {
        ModuleBuilder b;
        b.Title("export me")
            .Sample(1, SampleDef{"lead", ModuleBuilder::Sine(1600), 0, 1600})
            .Sample(2, SampleDef{"bass", ModuleBuilder::Square(1200), 0, 1200, 50})
            .Order({0});
        // The notes go round the four channels in eight rows: row 0 on channel 0, row 2 on channel
        // 1, row 4 on channel 2, row 6 on channel 3. Muting or moving one channel therefore
        // changes the exported bytes.
        for (int row = 0; row < 64; row += 4) {
            b.Cell(0, row, row % 8 == 0 ? 0 : 2, 1, 428, 0xA, 0x01);
            b.Cell(0, row + 2, row % 8 == 0 ? 1 : 3, 2, 214);
        }
        if (slow) {
            // Sixteen patterns of 64 rows at the slowest speed and tempo.
            std::vector<int> order;
            // Effect F sets the speed for parameters below 0x20 and the tempo from there on, so
            // two cells are needed: 31 ticks a row and tempo 32. A tick then lasts 2500 / 32,
            // about 78 ms, a row 2.4 seconds, and the 16 patterns together about 41 minutes.
            for (int p = 0; p < 16; ++p) {
                order.push_back(p);
                b.Cell(p, 0, 3, 2, 214, 0xF, 0x1F).Cell(p, 1, 3, 0, 0, 0xF, 0x20);
            }
            b.Order(order);
        }
        EXPECT_TRUE(b.WriteTo(Path(name)));
        return Path(name);
    }

    // Answers the save dialog with `answer`, remembering what it suggested.
    void AnswerSaveDialog(const std::string& answer) {
        // The answer is captured by value, since the runner is called long after this method has
        // returned.
        SetExportNameRunner([this, answer](QWidget*, const QString& proposed) {
            suggested = proposed.toStdString();
            return QString::fromStdString(answer);
        });
    }

    // Events have to be processed while waiting, as the job reports to the window's thread. The
    // job is asked for anew in each round because there may be none. The last Pump delivers what
    // was still queued, such as an error box.
    void WaitForExport() {
        while (window->ExportJob() != nullptr && window->ExportJob()->Running()) {
            QCoreApplication::processEvents();
            QThread::msleep(2);
        }
        Pump();
    }

    // Lists folders as well as files and sorts them, so that two lists can be compared directly
    // and something left behind under another name shows up too.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const QFileInfo& info : QDir(m_dir.path()).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
            names.push_back(info.fileName().toStdString());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string suggested;
};

// The window is closed and started again with a song in the list, so both states are seen right
// after a start.
TEST_F(ExportTest, TheItemNeedsALoadedSong) {
    Start();
    EXPECT_FALSE(ItemEnabled(cmd::ExportWav));
    EXPECT_EQ(window->Action(cmd::ExportWav)->text().remove('&'), "Export WAV...");
    Close();
    list.AddFile(Song("song.mod"));
    Start();
    EXPECT_TRUE(ItemEnabled(cmd::ExportWav));
}

TEST_F(ExportTest, WritesThePlayersSoundAsTheRendererDoesWhilePlaybackGoesOn) {
    const std::string song = Song("mod.tune");
    list.AddFile(song);
    Start();
    // Everything that shapes the sound away from its defaults.
    player->SetSlider(QualitySlider, 60);
    // The middle of the slider, 50, stands for 100 % and each step for 2 %: 70 gives 100 + 20 x 2
    // = 120, and 30 gives 100 - 20 x 2 = 80.
    player->SetSlider(SpeedSlider, 70);  // 120 %
    player->SetSlider(TempoSlider, 30);  // 80 %
    player->SetSlider(EchoVolumeSlider, 40);
    player->SetSlider(EchoDelaySlider, 25);
    player->SetSlider(VolumeSlider, 30);  // the listening level: not part of the file
    Trigger(cmd::MuteFirst + 2);
    Trigger(cmd::MiddleFirst + 1);
    player->ToggleSwapChannels();
    player->ToggleNonlinear();
    player->ToggleNtsc();
    Trigger(cmd::InterpolationFirst + 2);  // Cubic
    Trigger(cmd::SeparationFirst + 2);     // 50 %
    engine->ToggleSampleMute(2);
    window->Button(cmd::PlayButton)->click();
    ASSERT_EQ(engine->Status(), Playing);

    // The answer has no extension, yet the file is read back as exported.wav below.
    AnswerSaveDialog(Path("exported"));
    Trigger(cmd::ExportWav);
    EXPECT_EQ(suggested, Path("tune.wav"));
    ASSERT_NE(window->ExportJob(), nullptr);
    EXPECT_TRUE(window->ExportJob()->Running());
    WaitForExport();
    EXPECT_TRUE(window->ExportJob()->Result().ok) << window->ExportJob()->Result().error;
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(engine->Status(), Playing) << "playback goes on";
    EXPECT_EQ(player->TransportMode(), ModePlaying);

    // The same sound, described in the renderer's own options. The format is taken from the
    // player, so the comparison holds for whatever format it runs with.
    RenderOptions expected;
    expected.modulePath = song;
    expected.outputPath = Path("expected.wav");
    expected.rate = player->Format().rate;
    expected.bits = player->Format().bits;
    expected.channels = player->Format().channels;
    expected.quality = 60;
    expected.speed = 120;
    expected.tempo = 80;
    expected.echoVolume = 40;
    expected.echoDelay = 25;
    // One letter per channel: the second is M for the middle, and the third becomes a dash because
    // that channel is muted, so the text starts with "LM-L". From the fifth channel on the default
    // letters stay.
    expected.pan = "LMRL" + std::string(kDefaultPanLetters).substr(4);
    expected.pan[2] = '-';
    expected.swap = true;
    expected.nonlinear = true;
    expected.ntsc = true;
    expected.mutedSamples = {2};
    expected.interpolation = 2;
    expected.separation = 50;
    ASSERT_EQ(RenderToWav(expected), 0);
    const std::vector<uint8_t> want = ReadFile(Path("expected.wav"));
    // A plain WAV header takes 44 bytes. Asking for more rules out that two empty or silent-length
    // files are found equal.
    ASSERT_GT(want.size(), 44u);
    EXPECT_TRUE(ReadFile(Path("exported.wav")) == want) << "the bare name gets .wav; the bytes are the renderer's";
}

TEST_F(ExportTest, CancelLeavesNoFileAndNoBox) {
    list.AddFile(Song("slow.mod", true));
    Start();
    // Taken after the start, so that files written during start-up are in both lists.
    const std::vector<std::string> before = Files();
    AnswerSaveDialog(Path("cancelled.wav"));
    Trigger(cmd::ExportWav);
    ASSERT_NE(window->ExportJob(), nullptr);
    QProgressDialog* dialog = window->ExportJob()->Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // The share done and the time left show up while it runs.
    while (window->ExportJob()->Running() && !dialog->labelText().contains("left")) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    // The loop above also ends when the job does, so the text is checked once more here.
    EXPECT_TRUE(dialog->labelText().contains("% done, ")) << dialog->labelText().toStdString();
    QPushButton* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    cancel->click();
    WaitForExport();
    EXPECT_TRUE(window->ExportJob()->Result().cancelled);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Files(), before);
}

TEST_F(ExportTest, ClosingTheWindowDuringAnExportStopsItWithoutAFile) {
    list.AddFile(Song("slow.mod", true));
    Start();
    const std::vector<std::string> before = Files();
    AnswerSaveDialog(Path("closing.wav"));
    Trigger(cmd::ExportWav);
    // Without a running job the close below would prove nothing.
    ASSERT_TRUE(window->ExportJob()->Running());
    Close();
    // There is no waiting here: the job must have stopped and removed its file by the time Close
    // returns.
    EXPECT_EQ(Files(), before);
}

TEST_F(ExportTest, AFailedExportSaysWhyAndAnEmptyAnswerExportsNothing) {
    list.AddFile(Song("song.mod"));
    Start();
    AnswerSaveDialog("");
    Trigger(cmd::ExportWav);
    // Either no job was made or it is not running; both count as nothing exported.
    EXPECT_EQ(window->ExportJob() == nullptr || !window->ExportJob()->Running(), true);

    AnswerSaveDialog(Path("no-such-folder/x.wav"));
    Trigger(cmd::ExportWav);
    WaitForExport();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Export Error");
    EXPECT_TRUE(boxes[0].text.contains("No such file or directory")) << boxes[0].text.toStdString();
}

TEST(ExportNames, SuggestionsAndProgressTexts) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    struct Case {
        QString module;
        QString suggested;
    };
    // The four names cover an ordinary extension, a leading "MOD." in capitals, a compressed file
    // that loses both extensions, and a module inside an archive. For the last one the folders
    // within the archive are dropped, and the file is proposed beside pack.zip.
    for (const Case& c :
         {Case{folder + "/song.mod", folder + "/song.wav"}, Case{folder + "/MOD.Tune", folder + "/Tune.wav"},
          Case{folder + "/song.mod.gz", folder + "/song.wav"},
          Case{folder + "/pack.zip/sub/inner.mod", folder + "/inner.wav"}}) {
        EXPECT_EQ(SuggestedExportName(c.module), c.suggested) << c.module.toStdString();
    }
    // 75.2 seconds are shown as 1:15. A negative time means that no estimate exists yet, and the
    // text then ends after the share done.
    EXPECT_EQ(WavExportJob::ProgressText(0.25, 75.2), "Exporting... 25 % done, 1:15 left");
    EXPECT_EQ(WavExportJob::ProgressText(0.0, -1), "Exporting... 0 % done");
}

}  // namespace
}  // namespace rdl::test
