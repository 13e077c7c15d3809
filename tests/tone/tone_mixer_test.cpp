// The device's amplifier-mixer on the tone stage, seen through the mixer-feature requests: every
// feature answers and its level reaches the stage; a device that refuses still logs as before.
#include "audio/tone_mixer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/mixer_features.h"
#include "audio/sdl_device.h"
#include "tests/support/test_device.h"
#include "audio/error_log.h"

namespace rdl {
namespace {

// A device whose amplifier-mixer is a tone stage the test can look into.
class ToneDevice : public AudioDevice {
public:
    bool Open(const DeviceFormat&, const DeviceRing&) override { return true; }
    bool Start() override { return true; }
    bool Stop() override { return true; }
    void SetLevel(int32_t) override {}
    MixerConnection ConnectMixer() override { return {0, 3, &mixer}; }
    std::string LastError() const override { return {}; }

    // Declared before the mixer, since members are built in declaration order and the mixer is
    // constructed from the stage.
    ToneStage stage;
    ToneMixer mixer{stage};
};

// Each test gets a fresh error log in a directory of its own.
class ToneMixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir =
            std::filesystem::temp_directory_path() / ("tone-mixer-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        ::setenv("XDG_STATE_HOME", m_dir.c_str(), 1);
        // Comes after XDG_STATE_HOME is set, so that a log kept under that directory lands in this
        // test's own one.
        StartLog("rondelay");
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Returns the log's lines that begin with REPORT, each cut at its carriage return if it has
    // one and ended by a plain newline. Other lines are dropped, and a log that cannot be opened
    // gives an empty string.
    std::string ReportLines() const {
        std::ifstream in(LogFilePath());
        std::string line, reports;
        while (std::getline(in, line)) {
            if (line.rfind("REPORT", 0) == 0) reports += line.substr(0, line.find('\r')) + "\n";
        }
        return reports;
    }

    std::filesystem::path m_dir;
};

TEST_F(ToneMixerTest, EveryFeatureAnswersAndItsLevelReachesTheStage) {
    ToneDevice device;
    MixerFeatures features;
    features.SetDevice(&device);
    device.stage.SetLevel(ToneReverb, 40);  // whatever the device held is replaced by the stored level
    ASSERT_TRUE(features.DetectMixerFeatures());
    // One bit per feature, with the feature's index as the bit number: 0x0F means all four
    // answered.
    EXPECT_EQ(features.FeatureMask(), 0x0F);
    EXPECT_EQ(device.stage.Level(ToneReverb), 0);

    struct Case {
        int feature;
        int32_t level;
        int32_t stored;
    };
    // Levels are held to 0..100, so 150 is stored as 100 and -5 as 0. The loop checks the result
    // in three places: in the stage, in the stored level and in the answer to a status request.
    const Case cases[] = {{Treble, 150, 100}, {Bass, 20, 20}, {Reverb, -5, 0}, {Chorus, 66, 66}};
    for (const Case& c : cases) {
        EXPECT_TRUE(features.SetFeatureLevel(c.feature, c.level));
        EXPECT_EQ(device.stage.Level(c.feature), c.stored) << "feature " << c.feature;
        EXPECT_EQ(features.GetFeatureLevel(c.feature), c.stored);
        EXPECT_EQ(features.QueryFeatureStatus(c.feature), c.stored);
    }
    EXPECT_EQ(ReportLines(), "");
}

TEST_F(ToneMixerTest, AnIndexOutsideTheFourIsRefused) {
    ToneStage stage;
    ToneMixer mixer(stage);
    // Starts at -1 so that the 0 expected at the end can only have been written by the successful
    // query.
    int32_t value = -1;
    EXPECT_EQ(mixer.QueryFeature(4, value), ToneMixer::kNoSuchFeature);
    EXPECT_EQ(mixer.SetFeature(-1, 50), ToneMixer::kNoSuchFeature);
    EXPECT_EQ(mixer.QueryFeature(Chorus, value), 0u);
    EXPECT_EQ(value, 0);
}

TEST_F(ToneMixerTest, TheSdlDeviceOffersAllFourFeatures) {
    SdlDevice device;
    MixerFeatures features;
    features.SetDevice(&device);
    // The device has been neither opened nor started here; its mixer has to answer all the same.
    EXPECT_TRUE(features.DetectMixerFeatures());
    EXPECT_EQ(features.FeatureMask(), 0x0F);
    EXPECT_TRUE(features.SetFeatureLevel(Bass, 90));
    EXPECT_EQ(features.QueryFeatureStatus(Bass), 90);
    EXPECT_EQ(ReportLines(), "");
}

// The levels arrive from this thread while SDL's audio thread runs the stage on every piece.
TEST_F(ToneMixerTest, LevelsChangeWhileTheSdlDevicePlays) {
    // The ring and the event are declared before the device, so they are destroyed after it and
    // outlive its use of them.
    std::vector<uint8_t> ring(4 * 4096);
    // Writes only the high byte of each 16-bit sample, giving 0x2000 or 0xE000, that is 8192 or
    // -8192. The sign changes every 64 bytes, which is 16 stereo frames.
    for (size_t i = 0; i + 1 < ring.size(); i += 2) ring[i + 1] = static_cast<uint8_t>((i / 64) % 2 ? 0x20 : 0xE0);
    BufferEvent event(false);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);  // real time without a sound card
    SdlDevice device;
    // A machine where SDL cannot open audio skips the test instead of failing it.
    if (!device.Open(DeviceFormat{44100, 16, 2}, DeviceRing{ring.data(), 4096, &event})) {
        GTEST_SKIP() << "no SDL audio here: " << device.LastError();
    }
    MixerFeatures features;
    features.SetDevice(&device);
    ASSERT_TRUE(features.DetectMixerFeatures());
    ASSERT_TRUE(device.Start());
    // Each pass needs a post that came after the previous Reset, hence at least 12 posts in total.
    // Resetting before the levels are sent keeps a post that arrives meanwhile for the next Wait.
    // The formula stays within 0..100: step 3 with feature 2 gives 109 % 101 = 8.
    for (int step = 0; step < 12 && event.Wait(); ++step) {
        event.Reset();
        for (int i = 0; i < kFeatureCount; ++i) features.SetFeatureLevel(i, (step * 17 + i * 29) % 101);
    }
    EXPECT_TRUE(device.Stop());
    EXPECT_GE(event.TotalPosts(), 12u);
    EXPECT_EQ(ReportLines(), "");
}

TEST_F(ToneMixerTest, ARefusingDeviceStillReportsEachFailedRequest) {
    struct Case {
        const char* what;
        uint32_t connectionRc;
        int queryFails;  // feature whose status request fails, -1 none
        int setFails;    // feature whose set request fails, -1 none
        bool detected;
        uint8_t mask;
        const char* log;
    };
    // A feature that fails loses its bit while the others keep theirs: without reverb (2) 0x0F
    // becomes 0x0B, without chorus (3) it becomes 0x07. The test sends no level itself, so the
    // failing chorus set comes from detection, which sends the stored level 0.
    const Case cases[] = {
        {"no connection", 5, -1, -1, false, 0x00, "REPORT : [ MCI_CONNECTION Result= 7 rc= 5 ]\n"},
        {"reverb status fails", 0, Reverb, -1, true, 0x0B, "REPORT : [ MCI STATUS feature= 2 Result= -1 rc= 9 ]\n"},
        {"chorus set fails", 0, -1, Chorus, true, 0x07, "REPORT : [ MCI SET feature= 3 Level= 0 rc= 9 ]\n"},
    };
    for (const Case& c : cases) {
        // The log is compared as a whole, so lines left from the previous case would break the
        // match.
        StartLog("rondelay");
        TestDevice device;
        device.connectionRc = c.connectionRc;
        if (c.queryFails >= 0) device.mixer.queryRc[c.queryFails] = 9;
        if (c.setFails >= 0) device.mixer.setRc[c.setFails] = 9;
        MixerFeatures features;
        features.SetDevice(&device);
        EXPECT_EQ(features.DetectMixerFeatures(), c.detected) << c.what;
        EXPECT_EQ(features.FeatureMask(), c.mask) << c.what;
        EXPECT_EQ(ReportLines(), c.log) << c.what;
    }
}

}  // namespace
}  // namespace rdl
