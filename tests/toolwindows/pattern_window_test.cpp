// The pattern window on a MOD engine playing a built module: it follows play and seeks, shows
// the cells in tracker notation, and mutes and solos channels by clicks on their headers.
#include "toolwindows/pattern_window.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/writers.h"
#include "tests/support/module_builder.h"
#include "toolwindows/pattern_view.h"
#include "ui/frame_clock.h"
#include "ui/profile.h"
#include "ui/window_utils.h"

namespace rdl {
namespace {

[[maybe_unused]] const bool kHeadless = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

using test::ModuleBuilder;

// Two patterns, every row of each marked in channel 0 by its period, channel 1 playing a loop.
ModuleBuilder Song(int channels) {
    ModuleBuilder b;
    b.Channels(channels).Sample(1, test::SampleDef{"tone", ModuleBuilder::Sine(512, 90), 0, 512, 64, 0}).Order({0, 1});
    for (int row = 0; row < 64; ++row) {
        b.Cell(0, row, 0, 1, 428);
        b.Cell(1, row, 0, 2, 214, 0xC, row);
    }
    b.Cell(0, 0, 1, 1, 320).Cell(0, 0, channels - 1, 1, 254, 0xF, 0x03);
    return b;
}

class PatternWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_profileDir.isValid());
        SetProfilePath(m_profileDir.filePath("Rondelay.ini").toStdString());
        StartPM();
        m_engine.EngineOpen(44100, 16, 2);
        m_engine.SetDeviceRate(44100);
        m_main = std::make_unique<QWidget>();
        m_window = std::make_unique<PatternWindow>(m_main.get(), &m_engine);
        FrameClock::Hold(true);
    }
    void TearDown() override {
        FrameClock::Hold(false);
        m_window->Close();
        m_window.reset();
        m_main.reset();
        SetProfilePath("");
    }
    void Load(int channels) {
        const std::vector<uint8_t> bytes = Song(channels).Build();
        ASSERT_TRUE(m_engine.LoadModuleFromMemory(bytes.data(), bytes.size()));
        m_window->SongLoaded();
    }
    void Open() {
        m_window->Open();
        QCoreApplication::processEvents();  // the queued set-up
        ASSERT_TRUE(m_window->IsOpen());
        ASSERT_NE(m_window->Pane(), nullptr);
    }
    void Render(int frames) {
        OutputWriter writer;
        writer.SelectFormat(16, 2);
        writer.SetSampleRate(44100);
        std::vector<uint8_t> bytes(static_cast<size_t>(frames) * 4);
        m_engine.FillBuffer(writer, bytes.data(), bytes.data() + bytes.size());
    }
    void Notify() {
        m_window->Notify();
        FrameClock::RunFrame();
    }
    // The rows' part of a picture (the meters above depend on which window took a capture).
    QImage Rows(const QImage& picture) const {
        const int height = PatternWindow::kLines * m_window->LineHeight();
        return picture.copy(0, picture.height() - height, picture.width(), height);
    }
    const std::string& Middle() const { return m_window->LineText(PatternWindow::kLines / 2); }
    void Press(int channel, Qt::MouseButton button) {
        const QPointF at = m_window->HeaderPoint(channel);
        QMouseEvent press(QEvent::MouseButtonPress, at, m_window->Pane()->mapToGlobal(at), button, button,
                          Qt::NoModifier);
        QApplication::sendEvent(m_window->Pane(), &press);
    }

    QTemporaryDir m_profileDir;
    Engine m_engine;
    std::unique_ptr<QWidget> m_main;
    std::unique_ptr<PatternWindow> m_window;
};

TEST_F(PatternWindowTest, ShowsTheRowsAroundTheCurrentOneAndFollowsASeek) {
    Load(4);
    Open();
    m_engine.Play();
    Render(64);
    Notify();
    EXPECT_EQ(m_window->Title(), "Order 00  Pattern 00");
    EXPECT_EQ(Middle(), "00 |C-2 01 ...|F-2 01 ...|--- .. ...|A-2 01 F03");
    EXPECT_EQ(m_window->LineText(PatternWindow::kLines / 2 - 1), "") << "nothing before row 0";
    EXPECT_EQ(m_window->LineText(PatternWindow::kLines / 2 + 1).substr(0, 14), "01 |C-2 01 ...");

    // Into the second pattern: a row lasts 3 ticks of 882 frames (F03 on the first row).
    const int64_t rowFrames = 3 * 882;
    ASSERT_GE(m_engine.SeekTo(64 * rowFrames + 10 * rowFrames), 0);
    Render(64);
    Notify();
    EXPECT_EQ(m_window->Title(), "Order 01  Pattern 01");
    EXPECT_EQ(m_window->ShownRow(), 10);
    EXPECT_EQ(Middle().substr(0, 14), "0A |C-3 02 C0A");

    // Back to the start by Review (the position before): the first pattern again.
    m_engine.Review();
    Render(4 * rowFrames);
    Notify();
    EXPECT_EQ(m_window->Title(), "Order 00  Pattern 00");
}

TEST_F(PatternWindowTest, OnlyChangedLinesAreDrawn) {
    Load(4);
    Open();
    m_engine.Play();
    Render(64);
    Notify();
    Notify();  // nothing moved
    EXPECT_EQ(m_window->LinesDrawnLastFrame(), 0);
    Render(2 * 3 * 882);  // two rows on (3 ticks a row): the lines move up
    Notify();
    ASSERT_EQ(m_window->ShownRow(), 2);
    // The lines move with the song: only the two new at the bottom and the old and new current
    // lines are drawn; the picture is what a window opened now draws.
    EXPECT_EQ(m_window->LinesDrawnLastFrame(), 4);
    PatternWindow fresh(m_main.get(), &m_engine);
    fresh.Open();
    QCoreApplication::processEvents();
    fresh.Notify();
    FrameClock::RunFrame();
    EXPECT_TRUE(Rows(fresh.Picture()) == Rows(m_window->Picture()));
    EXPECT_TRUE(Rows(fresh.ScreenPicture()) == Rows(m_window->ScreenPicture()));
    // Backwards too (a seek, Review).
    ASSERT_GE(m_engine.SeekTo(0), 0);
    Render(64);
    Notify();
    fresh.Notify();
    FrameClock::RunFrame();
    EXPECT_EQ(m_window->LinesDrawnLastFrame(), 4);
    EXPECT_TRUE(Rows(fresh.Picture()) == Rows(m_window->Picture()));
    EXPECT_TRUE(Rows(fresh.ScreenPicture()) == Rows(m_window->ScreenPicture()));
    fresh.Close();
}

TEST_F(PatternWindowTest, AClickOnAHeaderMutesARightClickSolos) {
    Load(6);
    Open();
    Notify();
    Press(2, Qt::LeftButton);
    EXPECT_TRUE(m_engine.ChannelMuted(2));
    Press(2, Qt::LeftButton);
    EXPECT_FALSE(m_engine.ChannelMuted(2));
    Press(4, Qt::RightButton);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(m_engine.ChannelMuted(c), c != 4) << c;
    Press(4, Qt::RightButton);
    for (int c = 0; c < 6; ++c) EXPECT_FALSE(m_engine.ChannelMuted(c)) << c;
}

TEST_F(PatternWindowTest, MetersRiseWithTheChannelsThatSound) {
    Load(4);
    Open();
    m_engine.Play();
    for (int i = 0; i < 8; ++i) {
        Render(1024);
        m_window->Notify();
    }
    FrameClock::RunFrame();
    EXPECT_GT(m_window->Level(0), 0);
    EXPECT_GT(m_window->Level(1), 0);
    EXPECT_EQ(m_window->Level(2), 0) << "channel 3 plays nothing";
}

TEST_F(PatternWindowTest, EightChannelsFitWiderSongsWouldScroll) {
    Load(8);
    Open();
    EXPECT_GE(m_window->Frame()->Client()->width(), m_window->Pane()->width());
}

}  // namespace
}  // namespace rdl
