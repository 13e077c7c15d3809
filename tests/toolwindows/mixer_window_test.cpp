// The mixer window over the device mixer features of a test device whose answers the test sets.
#include "toolwindows/mixer_window.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <vector>

#include "audio/audio_output.h"
#include "audio/mixer_features.h"
#include "engine/engine.h"
#include "playlist/playlist.h"
#include "shell/player.h"
#include "tests/support/test_device.h"
#include "toolwindows/install.h"
#include "ui/app_context.h"
#include "ui/message_box.h"
#include "ui/window_utils.h"

namespace rdl {
namespace {

// ctest lists the cases by running the program without the test environment; it must still
// start without a display.
[[maybe_unused]] const bool kHeadless = [] {
    // This runs while the program's globals are set up, before any QApplication exists to pick its
    // platform. A platform chosen from outside is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

// Runs a real MixerWindow on a real MixerFeatures, with only the device at the bottom replaced. A
// dial's change goes through the MixerAccess functions to m_features and on to m_device, which
// records each request and answers with the codes a test has set. Message boxes are collected in
// m_boxes instead of being shown.
class MixerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Refused requests write the error log: keep it in a directory of this test's own.
        ASSERT_TRUE(m_stateDir.isValid());
        ::setenv("XDG_STATE_HOME", m_stateDir.path().toLocal8Bit().constData(), 1);
        StartPM();
        // The runner holds a pointer to this fixture, so TearDown must take it out again before
        // the fixture is destroyed.
        SetBoxRunner([this](const BoxRequest& box) { m_boxes.push_back(box); });
        m_features.SetDevice(&m_device);
        MixerAccess access;
        // These functions refer to the fixture's own m_features, which is why the window that
        // holds them is destroyed in TearDown while the members still exist.
        access.detectMixerFeatures = [this] { return m_features.DetectMixerFeatures(); };
        access.setFeatureLevel = [this](int i, int32_t level) { return m_features.SetFeatureLevel(i, level); };
        access.getFeatureLevel = [this](int i) { return m_features.GetFeatureLevel(i); };
        access.featureMask = [this] { return m_features.FeatureMask(); };
        m_main = std::make_unique<QWidget>();
        m_window = std::make_unique<MixerWindow>(m_main.get(), access);
    }
    // The window was built on m_main, so it is closed and destroyed first, and m_main after it.
    void TearDown() override {
        m_window->CloseMixerWindow();
        m_window.reset();
        m_main.reset();
        SetBoxRunner(nullptr);
    }
    void Open() {
        m_window->OpenMixerWindow();
        QCoreApplication::processEvents();  // the queued set-up
    }
    // The levels the device was asked to set for one feature, in order.
    std::vector<int32_t> SetsOf(int feature) const {
        // Only requests that set a level are taken. The device also records the ones that read,
        // and those would blur the lists the tests compare.
        std::vector<int32_t> levels;
        for (const TestMixer::Request& r : m_device.mixer.requests)
            if (r.set && r.feature == feature) levels.push_back(r.level);
        return levels;
    }

    QTemporaryDir m_stateDir;
    // Declared before m_features, which keeps its address: members are destroyed in reverse order,
    // so the device outlives its user.
    TestDevice m_device;
    MixerFeatures m_features;
    std::vector<BoxRequest> m_boxes;
    std::unique_ptr<QWidget> m_main;
    std::unique_ptr<MixerWindow> m_window;
};

TEST_F(MixerWindowTest, ShowsFourDialsAtTheStoredLevelsInTheirPlaces) {
    Open();
    ASSERT_TRUE(m_window->IsOpen());
    EXPECT_EQ(m_window->Frame()->windowTitle(), "Sound Mixer");
    EXPECT_EQ(m_window->Frame()->Client()->objectName(), "Mixer");
    EXPECT_EQ(m_window->Frame()->Client()->size(), QSize(325, 95));
    // The order is that of the feature numbers, as Dial(i) takes the same index that the requests
    // carry.
    const char* names[] = {"Treble", "Bass", "Reverb", "Chorus"};
    const int levels[] = {75, 75, 0, 0};
    for (int i = 0; i < 4; ++i) {
        QDial* dial = m_window->Dial(i);
        ASSERT_NE(dial, nullptr);
        EXPECT_EQ(dial->objectName(), names[i]);
        EXPECT_EQ(dial->value(), levels[i]);
        EXPECT_EQ(dial->minimum(), 0);
        EXPECT_EQ(dial->maximum(), 100);
        EXPECT_EQ(dial->singleStep(), 10);
        EXPECT_TRUE(dial->isEnabled());
        // The panels are 75 wide with gaps of 5, so the fourth starts at 5 + 80 * 3 = 245 and ends
        // at 320. Another 5 gives the client width of 325, and 5 + 85 + 5 gives its height of 95.
        EXPECT_EQ(dial->parentWidget()->geometry(), QRect(5 + 80 * i, 5, 75, 85)) << names[i];
    }
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(MixerWindowTest, UnsupportedFeaturesAreDisabledAndIgnoreTheMouse) {
    // Support can be missing in two ways: Reverb already fails when it is queried, while Chorus
    // answers the query and then refuses to be set. Both must end in a disabled dial.
    m_device.mixer.queryRc[Reverb] = 9;
    m_device.mixer.setRc[Chorus] = 9;
    Open();
    ASSERT_TRUE(m_window->IsOpen());
    EXPECT_TRUE(m_window->Dial(Treble)->isEnabled());
    EXPECT_TRUE(m_window->Dial(Bass)->isEnabled());
    for (int feature : {int{Reverb}, int{Chorus}}) {
        QDial* dial = m_window->Dial(feature);
        ASSERT_NE(dial, nullptr);
        EXPECT_FALSE(dial->isEnabled());
        const QPointF at(10, 10);
        // A move with the left button held is what QDial takes for a drag. It is sent straight to
        // the dial, so only the disabled state can stop it.
        QMouseEvent move(QEvent::MouseMove, at, dial->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dial, &move);
        EXPECT_EQ(dial->value(), 0);
    }
    // A turn forced onto a disabled dial still sends nothing for its feature.
    const size_t before = m_device.mixer.requests.size();
    // Disabling a widget holds back the user's input but not a call to setValue, so the dial's
    // value does change here and the request has to be stopped further on.
    m_window->Dial(Reverb)->setValue(50);
    EXPECT_EQ(m_device.mixer.requests.size(), before);
}

TEST_F(MixerWindowTest, EveryStepAndTrackingValueReachesTheDevice) {
    Open();
    // Opening the window sends requests of its own. They are dropped so that the lists below hold
    // only what the dial caused.
    m_device.mixer.requests.clear();
    QDial* treble = m_window->Dial(Treble);
    // One step is 10, so the dial goes from the stored 75 to 85.
    treble->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // the dial's button: +10
    EXPECT_EQ(treble->value(), 85);
    for (int v : {80, 70, 61, 52}) treble->setSliderPosition(v);  // a drag, tracking on
    EXPECT_EQ(SetsOf(Treble), (std::vector<int32_t>{85, 80, 70, 61, 52}));
    EXPECT_EQ(m_features.GetFeatureLevel(Treble), 52);
}

TEST_F(MixerWindowTest, ARefusedLevelLeavesTheDialWhereTheUserPutIt) {
    Open();
    // The refusal is set only after opening. Set earlier, it would have made the feature count as
    // unsupported and disabled the dial, as with Chorus in the test above.
    m_device.mixer.setRc[Bass] = 9;
    m_window->Dial(Bass)->setValue(30);
    EXPECT_EQ(m_window->Dial(Bass)->value(), 30);
    // The stored level stays at the last one the device accepted, so after a refusal the dial and
    // the stored level differ: 30 against 75.
    EXPECT_EQ(m_features.GetFeatureLevel(Bass), 75);
}

TEST_F(MixerWindowTest, ADeviceWithoutFeaturesGetsABoxAndNoWindow) {
    struct Case {
        const char* what;
        uint32_t connectionRc;
        bool refuseAll;
    };
    // The order of the cases matters: the second fills queryRc with refusals that are never
    // undone, so a case added after it would start with a device that supports nothing.
    for (const Case& c : {Case{"no mixer connection", 5, false}, Case{"no feature answers", 0, true}}) {
        m_boxes.clear();
        m_device.connectionRc = c.connectionRc;
        if (c.refuseAll) m_device.mixer.queryRc = {9, 9, 9, 9};
        Open();
        EXPECT_FALSE(m_window->IsOpen()) << c.what;
        ASSERT_EQ(m_boxes.size(), 1u) << c.what;
        EXPECT_EQ(m_boxes[0].title, "Rondelay Error");
        EXPECT_EQ(m_boxes[0].text, "Current MMPM/2 Drivers do not support extended controls");
        EXPECT_EQ(m_boxes[0].icon, BoxIcon::None);
    }
}

TEST_F(MixerWindowTest, APresetMovesTheDialWithOneRequest) {
    EXPECT_FALSE(m_window->SetMixerControl(Bass, 90)) << "features are unknown until the window opened once";
    EXPECT_TRUE(m_device.mixer.requests.empty());
    Open();
    m_device.mixer.requests.clear();
    EXPECT_TRUE(m_window->SetMixerControl(Bass, 90));
    EXPECT_TRUE(m_window->SetMixerControl(Reverb, 40));
    EXPECT_EQ(m_window->Dial(Bass)->value(), 90);
    EXPECT_EQ(m_window->Dial(Reverb)->value(), 40);
    EXPECT_TRUE(m_window->Dial(Bass)->isVisible());
    // One request in all: moving the dial to show the preset must not send the level a second
    // time, although a turn by the user does send one.
    EXPECT_EQ(SetsOf(Bass), std::vector<int32_t>{90});
    // With the window closed the preset still reaches the device.
    m_window->CloseMixerWindow();
    // The features found while the window was open stay known after it closes, unlike at the start
    // of this test, where the preset was refused.
    EXPECT_TRUE(m_window->SetMixerControl(Treble, 100));
    EXPECT_EQ(m_features.GetFeatureLevel(Treble), 100);
}

TEST_F(MixerWindowTest, APresetForAnUnsupportedFeatureIsRefused) {
    m_device.mixer.queryRc[Chorus] = 9;
    Open();
    m_device.mixer.requests.clear();
    EXPECT_FALSE(m_window->SetMixerControl(Chorus, 50));
    // There are four features, so 9 is no valid index. It must be refused in the same way as an
    // unsupported one, without a request.
    EXPECT_FALSE(m_window->SetMixerControl(9, 50));
    EXPECT_TRUE(m_device.mixer.requests.empty());
    EXPECT_EQ(m_window->Dial(Chorus)->value(), 0);
}

TEST_F(MixerWindowTest, CloseAndReopenShowTheLastLevelsAndReapplyThem) {
    Open();
    m_window->Dial(Treble)->setValue(20);
    m_window->Dial(Chorus)->setValue(60);
    // This takes the path of the user closing the frame, not CloseMixerWindow(), and must leave
    // the window object just as ready to open again.
    m_window->Frame()->close();  // the frame's own close button
    EXPECT_FALSE(m_window->IsOpen());
    QCoreApplication::processEvents();
    m_device.mixer.requests.clear();
    Open();
    EXPECT_EQ(m_window->Dial(Treble)->value(), 20);
    EXPECT_EQ(m_window->Dial(Chorus)->value(), 60);
    EXPECT_EQ(SetsOf(Treble), std::vector<int32_t>{20});
    EXPECT_EQ(SetsOf(Chorus), std::vector<int32_t>{60});
    // Bass was never touched, yet its level is sent as well: reopening applies every supported
    // level once, not only the changed ones.
    EXPECT_EQ(SetsOf(Bass), std::vector<int32_t>{75});
    // Opening again while open only brings the window forward: no new detection.
    m_device.mixer.requests.clear();
    m_window->OpenMixerWindow();
    EXPECT_TRUE(m_device.mixer.requests.empty());
}

// Both windows reached the way the main window reaches them: through the hub entries.
TEST_F(MixerWindowTest, TheHubEntriesOpenTheWindowsAndCarryThePresets) {
    auto device = std::make_unique<TestDevice>();
    // The device is about to move into AudioOutput, so a plain pointer is kept to look at its
    // requests. It is valid for as long as audio lives.
    TestDevice* seen = device.get();
    AudioOutput audio(std::move(device));
    Engine engine;
    QWidget main;
    AppContext context;
    context.engine = &engine;
    context.audio = &audio;
    context.mainFrame = &main;
    InstallSampleListWindow(context);
    InstallMixerWindow(context);
    ToolWindows& hub = context.toolWindows;

    // The entry can be called as soon as the window is installed, but here nothing has started the
    // device or looked for its features, so the preset is refused.
    EXPECT_FALSE(hub.setMixerControl(Treble, 40)) << "the mixer was never opened";
    hub.mixer.open();
    QCoreApplication::processEvents();
    ASSERT_TRUE(hub.mixer.isOpen());
    EXPECT_TRUE(hub.setMixerControl(Treble, 40));
    QDial* treble = main.findChild<QDial*>("Treble");
    ASSERT_NE(treble, nullptr);
    EXPECT_EQ(treble->value(), 40);
    EXPECT_EQ(seen->mixer.requests.back().level, 40);
    hub.mixer.close();
    EXPECT_FALSE(hub.mixer.isOpen());

    hub.sampleList.open();
    QCoreApplication::processEvents();
    EXPECT_TRUE(hub.sampleList.isOpen());
    // The engine has loaded no song here, so the sample list must cope with both calls while it
    // has nothing to show.
    hub.sampleList.songLoaded();
    hub.sampleList.notify();
    EXPECT_NE(main.findChild<QWidget*>("SampWnd"), nullptr);
    hub.sampleList.close();
    EXPECT_FALSE(hub.sampleList.isOpen());
}

// The player's view reaching the device features as the main window does: through the hub.
class HubView : public PlayerView {
public:
    explicit HubView(ToolWindows& hub) : m_hub(hub) {}
    void ShowTransport(int32_t) override {}
    void ShowLoading(const std::string&) override {}
    void ShowSong(const std::string&, const std::string&, int32_t) override {}
    void ShowLoadError(const std::string&, const std::string&) override {}
    void SongChanged() override {}
    void ShowPlace(int32_t, int32_t, int32_t) override {}
    void Notified() override {}
    void ShowSlider(int, int, int32_t) override {}
    void ShowEffect(int32_t, bool) override {}
    bool SetDeviceFeature(int feature, int level) override {
        // The entry is empty until InstallMixerWindow has filled it, and calling an empty
        // std::function would throw. Without it the answer is false, the same as for a refused
        // feature.
        return m_hub.setMixerControl && m_hub.setMixerControl(feature, level);
    }
    void QuitRequested() override {}

private:
    ToolWindows& m_hub;
};

// A preset means the same in every run: the features are known once the device has started,
// whether the mixer window was ever opened or not.
TEST_F(MixerWindowTest, APresetUsesTheDeviceFeaturesFoundWhenTheDeviceStarted) {
    Engine engine;
    auto device = std::make_unique<TestDevice>();
    TestDevice* seen = device.get();
    AudioOutput audio(std::move(device));
    audio.Attach(engine);
    PlayList list;
    QWidget main;
    AppContext context;
    context.engine = &engine;
    context.audio = &audio;
    context.mainFrame = &main;
    InstallMixerWindow(context);
    Player player(engine, audio, list);
    HubView view(context.toolWindows);
    player.SetView(&view);
    ASSERT_TRUE(player.OpenOutput(SetupFormat{}, 32, false));
    // One bit for each of the four features, so 0x0F means that all were found when the output
    // opened, with no mixer window involved.
    EXPECT_EQ(audio.FeatureMask(), 0x0F);
    seen->mixer.requests.clear();

    player.SelectEffect(EffectCave);
    EXPECT_FALSE(context.toolWindows.mixer.isOpen());
    // The whole list is compared, so the preset must send these three levels in this order and
    // nothing else: no request for Chorus and no reading back.
    const std::vector<TestMixer::Request> expected = {{true, Treble, 30}, {true, Bass, 80}, {true, Reverb, 100}};
    EXPECT_EQ(seen->mixer.requests, expected);
    // The tone controls took the effect: the echo sliders and the quality stay as they were.
    EXPECT_EQ(player.EchoVolume(), 0);
    EXPECT_EQ(player.EchoDelay(), 0);
    EXPECT_EQ(player.Controls().currentEffect, EffectCave);
    EXPECT_TRUE(m_boxes.empty());
    player.Close();
}

TEST_F(MixerWindowTest, AFixedFrameBesideTheMainWindow) {
    m_main->resize(200, 100);
    m_main->move(Metrics().screenX + 10, Metrics().screenY + 10);
    m_main->show();
    for (int time = 0; time < 2; ++time) {  // the place is not stored: the same each time
        Open();
        ASSERT_TRUE(m_window->IsOpen());
        const Qt::WindowFlags flags = m_window->Frame()->windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
        // Equal minimum and maximum sizes are what keep the user from resizing the frame.
        EXPECT_EQ(m_window->Frame()->minimumSize(), m_window->Frame()->maximumSize());
        // QRect counts its right edge as the last column inside: a frame at x = 10 that is 200
        // wide has its top right corner at 209. The added 1 puts the mixer at 210, touching the
        // main window without covering it.
        EXPECT_EQ(m_window->Frame()->frameGeometry().topLeft(), m_main->frameGeometry().topRight() + QPoint(1, 0));
        m_window->CloseMixerWindow();
    }
}

}  // namespace
}  // namespace rdl
