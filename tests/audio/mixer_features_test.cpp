/*
 * Drives MixerFeatures against a test device that records each mixer request and can be told to
 * fail chosen ones. Detection queries the features, sends each one that answers its stored level,
 * and builds a mask with one bit per working feature; later level changes depend on that mask. The
 * tests compare three results: the recorded requests, the stored levels with the mask, and the
 * report lines captured from the error log.
 */
#include "audio/mixer_features.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_device.h"
#include "tests/audio/log_capture.h"

namespace rdl {
namespace {

using Request = TestMixer::Request;

// Member order matters: log comes first, so the redirection is in place before the device and
// features exist and ends after they are gone. device is declared before features and so outlives
// the object that was given its address.
struct Fixture {
    test::LogCapture log;
    TestDevice device;
    MixerFeatures features;
    Fixture() { features.SetDevice(&device); }
};

TEST(MixerFeatures, StartLevelsNeedNoDevice) {
    Fixture f;
    // Indexed by feature number: Treble 0 and Bass 1 start at 75, Reverb 2 and Chorus 3 at 0. Any
    // index outside 0 to 3 reads as -1.
    const int32_t expected[] = {75, 75, 0, 0};
    for (int i = 0; i < kFeatureCount; ++i) EXPECT_EQ(f.features.GetFeatureLevel(i), expected[i]);
    EXPECT_EQ(f.features.GetFeatureLevel(4), -1);
    EXPECT_EQ(f.features.GetFeatureLevel(-1), -1);
    EXPECT_EQ(f.features.FeatureMask(), 0);
    EXPECT_TRUE(f.device.mixer.requests.empty());
}

TEST(MixerFeatures, UndetectedFeatureSendsAndLogsNothing) {
    Fixture f;
    EXPECT_FALSE(f.features.SetFeatureLevel(Chorus, 50));
    EXPECT_EQ(f.features.QueryFeatureStatus(Chorus), -1);
    EXPECT_TRUE(f.device.mixer.requests.empty());
    EXPECT_TRUE(f.log.Lines().empty());
    EXPECT_EQ(f.features.GetFeatureLevel(Chorus), 0);
}

TEST(MixerFeatures, DetectionPutsEveryFeatureToItsStoredLevel) {
    Fixture f;
    ASSERT_TRUE(f.features.DetectMixerFeatures());
    EXPECT_EQ(f.features.FeatureMask(), 0x0F);
    EXPECT_EQ(f.features.MixerDeviceId(), 7);
    // Each entry holds whether it is a set, the feature index and the level. Every query is
    // followed at once by the set for the same feature, so {false, 1, 0}, {true, 1, 75} asks about
    // Bass and then sends its stored 75.
    const std::vector<Request> expected = {{false, 0, 0}, {true, 0, 75}, {false, 1, 0}, {true, 1, 75},
                                           {false, 2, 0}, {true, 2, 0},  {false, 3, 0}, {true, 3, 0}};
    EXPECT_EQ(f.device.mixer.requests, expected);
    EXPECT_TRUE(f.log.Lines().empty());
    EXPECT_EQ(f.features.QueryFeatureStatus(Treble), 75);
}

TEST(MixerFeatures, LevelsAreLimitedSentAndStored) {
    struct Case {
        int index;
        int32_t level;
        int32_t sent;  // also the stored level
    };
    const Case cases[] = {{Treble, 150, 100}, {Reverb, -5, 0}, {Bass, 40, 40}, {Chorus, 100, 100}};
    Fixture f;
    ASSERT_TRUE(f.features.DetectMixerFeatures());
    for (const Case& c : cases) {
        // Drops the requests made by detection or the previous case, so exactly one set must
        // remain.
        f.device.mixer.requests.clear();
        EXPECT_TRUE(f.features.SetFeatureLevel(c.index, c.level));
        EXPECT_EQ(f.device.mixer.requests, (std::vector<Request>{{true, c.index, c.sent}}));
        EXPECT_EQ(f.features.GetFeatureLevel(c.index), c.sent);
    }
}

TEST(MixerFeatures, IndexCountsByItsLowEightBits) {
    Fixture f;
    ASSERT_TRUE(f.features.DetectMixerFeatures());
    f.device.mixer.requests.clear();
    // 8 and 4 are unchanged by taking the low eight bits and lie beyond the last feature, 3, so
    // nothing is sent. 256 + Bass is 257, or 0x101, whose low byte is 1.
    EXPECT_FALSE(f.features.SetFeatureLevel(8, 10));
    EXPECT_FALSE(f.features.SetFeatureLevel(4, 10));
    EXPECT_TRUE(f.device.mixer.requests.empty());
    EXPECT_TRUE(f.features.SetFeatureLevel(256 + Bass, 10));  // low 8 bits name Bass
    EXPECT_EQ(f.features.GetFeatureLevel(Bass), 10);
}

TEST(MixerFeatures, FailedRequestsAreLoggedAndClearTheirBit) {
    struct Case {
        const char* name;
        uint32_t queryRc;  // for Reverb
        uint32_t setRc;    // for Reverb
        const char* line;
    };
    // The second code shows the cut: 0x12345 keeps 0x2345, which is 9029. Its level is 0 because
    // that is Reverb's stored start level.
    const Case cases[] = {
        {"status", 5003, 0, "REPORT : [ MCI STATUS feature= 2 Result= -1 rc= 5003 ]"},
        {"set", 0, 0x12345, "REPORT : [ MCI SET feature= 2 Level= 0 rc= 9029 ]"},  // low 16 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case. Both cases use the same log directory name, so the previous
        // fixture must be destroyed first for the log to start empty.
        Fixture f;
        f.device.mixer.queryRc[Reverb] = c.queryRc;
        f.device.mixer.setRc[Reverb] = c.setRc;
        EXPECT_TRUE(f.features.DetectMixerFeatures());
        // 0x0B is binary 1011: bit 2, Reverb, is clear while the other three stay set, which is
        // why detection as a whole still succeeds.
        EXPECT_EQ(f.features.FeatureMask(), 0x0B);
        EXPECT_EQ(f.log.Lines(), std::vector<std::string>{c.line});
        EXPECT_FALSE(f.features.SetFeatureLevel(Reverb, 20));
    }
}

TEST(MixerFeatures, FailedSetKeepsTheOldLevel) {
    Fixture f;
    ASSERT_TRUE(f.features.DetectMixerFeatures());
    // Set after detection, so the initial send of 75 succeeds and just the later change to 20 is
    // refused.
    f.device.mixer.setRc[Bass] = 7;
    EXPECT_FALSE(f.features.SetFeatureLevel(Bass, 20));
    EXPECT_EQ(f.features.GetFeatureLevel(Bass), 75);
    EXPECT_EQ(f.log.Lines(), std::vector<std::string>{"REPORT : [ MCI SET feature= 1 Level= 20 rc= 7 ]"});
}

TEST(MixerFeatures, NoFeatureAnswersMeansDetectionFails) {
    Fixture f;
    for (int i = 0; i < kFeatureCount; ++i) f.device.mixer.queryRc[i] = 1;
    EXPECT_FALSE(f.features.DetectMixerFeatures());
    EXPECT_EQ(f.features.FeatureMask(), 0);
    // One report for each feature that failed to answer.
    EXPECT_EQ(f.log.Lines().size(), 4u);
}

TEST(MixerFeatures, MissingConnectionLogsAndFails) {
    Fixture f;
    f.device.connectionRc = 5;
    f.device.mixerDeviceId = 0;
    ASSERT_TRUE(f.features.DetectMixerFeatures() == false);
    EXPECT_EQ(f.features.FeatureMask(), 0);
    EXPECT_EQ(f.log.Lines(), std::vector<std::string>{"REPORT : [ MCI_CONNECTION Result= 0 rc= 5 ]"});
    EXPECT_FALSE(f.features.SetFeatureLevel(Treble, 10));
}

TEST(MixerFeatures, RedetectionStartsFromAnEmptyMask) {
    Fixture f;
    ASSERT_TRUE(f.features.DetectMixerFeatures());
    ASSERT_TRUE(f.features.SetFeatureLevel(Treble, 30));
    // The second detection fails at the connection, so the mask must be emptied before any feature
    // is queried; otherwise the bits of the first run would survive.
    f.device.connectionRc = 5;
    EXPECT_FALSE(f.features.DetectMixerFeatures());
    EXPECT_EQ(f.features.FeatureMask(), 0);
    EXPECT_EQ(f.features.GetFeatureLevel(Treble), 30);  // levels live as long as the process
}

// Uses LogCapture directly because Fixture would attach a device. The expected report is the same
// as for a connection that fails with code 5.
TEST(MixerFeatures, NoDeviceActsAsNoConnection) {
    test::LogCapture log;
    MixerFeatures features;
    EXPECT_FALSE(features.DetectMixerFeatures());
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"REPORT : [ MCI_CONNECTION Result= 0 rc= 5 ]"});
}

}  // namespace
}  // namespace rdl
