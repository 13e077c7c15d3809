/*
 * Checks the error log through the file it leaves on disk. A fixture redirects XDG_STATE_HOME to a
 * directory of the test's own, the tests call StartLog and LogReport, and the file is then read
 * back and compared byte for byte. The environment variable is shared by the whole process, so it
 * must be set before the first log call and put back when the test ends.
 */
#include "audio/error_log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace rdl {
namespace {

namespace fs = std::filesystem;

// Each test points XDG_STATE_HOME at a fresh directory that does not exist yet.
class ErrorLogTest : public ::testing::Test {
protected:
    // The process id and test name in the path keep parallel runs apart; remove_all clears what an
    // earlier run with the same id may have left.
    void SetUp() override {
        const char* old = std::getenv("XDG_STATE_HOME");
        // getenv returns null for an unset variable, and a std::string must not be built from
        // null.
        m_saved = old != nullptr ? old : "";
        m_root = fs::temp_directory_path() / ("rdl-log-" + std::to_string(getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        m_state = m_root / "state";
        setenv("XDG_STATE_HOME", m_state.c_str(), 1);
    }
    void TearDown() override {
        setenv("XDG_STATE_HOME", m_saved.c_str(), 1);
        fs::remove_all(m_root);
    }
    // Reads raw bytes so the CR LF endings can be checked; a file that cannot be opened yields an
    // empty string.
    std::string Contents() const {
        std::ifstream file(m_state / "Rondelay" / "RDLYERR.LOG", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    std::string m_saved;
    fs::path m_root;
    fs::path m_state;
};

TEST_F(ErrorLogTest, PathFollowsStateHome) {
    EXPECT_EQ(LogFilePath(), (m_state / "Rondelay" / "RDLYERR.LOG").string());
}

TEST_F(ErrorLogTest, StartCreatesTheDirectoryAndWritesTheFirstLine) {
    StartLog("/opt/rondelay/rondelay");
    EXPECT_EQ(Contents(), "*** Start of Log /opt/rondelay/rondelay ***\r\n");
}

TEST_F(ErrorLogTest, StartWithoutAPathNamesThisExecutable) {
    StartLog();
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(Contents(), "*** Start of Log " + self + " ***\r\n");
}

TEST_F(ErrorLogTest, SecondStartLeavesOnlyItsOwnLines) {
    StartLog("first");
    LogReport("old report");
    // Must drop both the first header and "old report"; the report after it is then appended to
    // the new header.
    StartLog("second");
    LogReport("rc=", -1);
    EXPECT_EQ(Contents(), "*** Start of Log second ***\r\nREPORT : [ rc= -1 ]\r\n");
}

TEST_F(ErrorLogTest, ValuesOfEachKind) {
    struct Case {
        void (*report)();
        const char* line;
    };
    // Each case appends one line; the table lists what that line must read.
    const Case cases[] = {
        {[] { LogReport(); }, "REPORT : [ ]"},
        {[] { LogReport("rc=", -1); }, "REPORT : [ rc= -1 ]"},
        {[] { LogReport("MCI SET feature=", 2, "Level=", 20, "rc=", 5u); },
         "REPORT : [ MCI SET feature= 2 Level= 20 rc= 5 ]"},
        {[] { LogReport(true, false); }, "REPORT : [ TRUE FALSE ]"},
        {[] { LogReport('x', std::string("text"), std::string_view("view")); }, "REPORT : [ x text view ]"},
        {[] { LogReport(static_cast<int64_t>(-5000000000LL), static_cast<uint16_t>(65535)); },
         "REPORT : [ -5000000000 65535 ]"},
        // Values of other kinds write nothing, not even the space.
        {[] { LogReport("a", 1.5, "b"); }, "REPORT : [ a b ]"},
        {[] {
             // A typed variable is passed because a bare nullptr has its own type, std::nullptr_t,
             // and would not exercise the const char* case.
             const char* none = nullptr;
             LogReport("a", none, "b");
         },
         "REPORT : [ a b ]"},
    };
    StartLog("x");
    std::string expected = "*** Start of Log x ***\r\n";
    // The log is not restarted between cases, so expected grows along with the file, and the
    // single comparison at the end also catches extra or misplaced lines.
    for (const Case& c : cases) {
        c.report();
        expected += std::string(c.line) + "\r\n";
    }
    EXPECT_EQ(Contents(), expected);
}

TEST_F(ErrorLogTest, ReportWithoutStartCreatesTheFile) {
    LogReport("MCI_CONNECTION Result=", 0, "rc=", 5);
    EXPECT_EQ(Contents(), "REPORT : [ MCI_CONNECTION Result= 0 rc= 5 ]\r\n");
}

TEST_F(ErrorLogTest, UnwritablePlaceStaysSilent) {
    // The state home is a plain file, so the log's directory cannot be made.
    fs::create_directories(m_root);
    {
        std::ofstream blocker(m_state);
        blocker << "not a directory";
    }
    StartLog("x");
    LogReport("lost");
    EXPECT_FALSE(fs::exists(m_state / "Rondelay"));
}

}  // namespace
}  // namespace rdl
