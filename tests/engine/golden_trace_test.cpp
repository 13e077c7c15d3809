// Per-tick traces of whole fixture modules, kept as text in tests/engine/golden/. A change to the
// sequencer, the effects or the mixer's positions shows up as a changed line.
//
// Regenerate after an intended change (and review the diff like code):
//   RONDELAY_UPDATE_GOLDEN=1 build/tests/engine/rondelay_engine_test --gtest_filter='GoldenTrace*'
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/engine_test_util.h"
#include "tests/engine/fixtures.h"

namespace rdl {
namespace {

constexpr int kTraceTicks = 700;

// One line per tick, after the tick ran: the position, row and tick that come next, speed and
// tempo, then per channel: sample, period, volume, step.fraction, position in the sample and play state.
std::string TraceLine(const Engine& e) {
    const PlayerState& p = e.Player();
    std::ostringstream line;
    line << "pos " << p.position.load() << " row " << p.row.load() << " tick " << p.tick << " speed " << p.speed
         << " tempo " << p.tempo << " len " << e.TickLength();
    for (int c = 0; c < e.Module().channelCount; ++c) {
        const ChannelState& ch = e.Channel(c);
        const Voice& v = e.ChannelVoice(c);
        line << " | " << ch.sampleNumber << " " << ch.period << " v" << ch.volume << " " << v.step << "."
             << v.stepFraction << " @" << v.position << " s" << v.playState;
    }
    return line.str();
}

std::vector<std::string> Trace(const test::ModuleBuilder& module) {
    Engine e;
    test::OpenAt(e);
    EXPECT_TRUE(test::LoadBuilt(e, module));
    std::vector<std::string> lines;
    e.SetTickObserver([&](const Engine& engine) {
        if (static_cast<int>(lines.size()) < kTraceTicks) lines.push_back(TraceLine(engine));
    });
    e.Play();
    OutputWriter w;
    w.SelectFormat(16, 2);
    w.SetSampleRate(44100);
    std::vector<uint8_t> buffer(5504);
    while (e.Status() == Playing && static_cast<int>(lines.size()) < kTraceTicks) {
        EXPECT_TRUE(e.FillBuffer(w, buffer.data(), buffer.data() + buffer.size()));
    }
    e.SetTickObserver(nullptr);
    return lines;
}

struct GoldenCase {
    const char* file;
    int channels;
    bool fifteen;
};

class GoldenTrace : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTrace, MatchesTheKeptTrace) {
    const GoldenCase& c = GetParam();
    const std::string path = std::string(RONDELAY_GOLDEN_DIR) + "/" + c.file;
    const std::vector<std::string> lines = Trace(test::FixtureModule(c.channels, c.fifteen));
    ASSERT_FALSE(lines.empty());
    if (std::getenv("RONDELAY_UPDATE_GOLDEN") != nullptr) {
        std::ofstream out(path, std::ios::trunc);
        for (const std::string& l : lines) out << l << "\n";
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << "missing " << path << " (regenerate with RONDELAY_UPDATE_GOLDEN=1)";
    std::vector<std::string> expected;
    for (std::string l; std::getline(in, l);) expected.push_back(l);
    for (size_t i = 0; i < std::max(lines.size(), expected.size()); ++i) {
        const std::string want = i < expected.size() ? expected[i] : "<end of trace>";
        const std::string got = i < lines.size() ? lines[i] : "<end of trace>";
        ASSERT_EQ(got, want) << c.file << ": first difference at tick " << i << " (line " << i + 1 << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenTrace,
                         ::testing::Values(GoldenCase{"fixture4.txt", 4, false}, GoldenCase{"fixture8.txt", 8, false},
                                           GoldenCase{"fixture15.txt", 4, true}));

}  // namespace
}  // namespace rdl
