// Points the error log at a private directory for one test and reads back its report lines.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace rdl::test {

class LogCapture {
public:
    LogCapture() {
        const char* old = std::getenv("XDG_STATE_HOME");
        m_saved = old != nullptr ? old : "";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "rdl-audio-log-" + std::to_string(getpid()) + "-" + std::string(info->test_suite_name()) +
                           "-" + info->name();
        for (char& c : name) c = (c == '/') ? '_' : c;
        m_root = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(m_root);
        setenv("XDG_STATE_HOME", m_root.c_str(), 1);
    }
    ~LogCapture() {
        setenv("XDG_STATE_HOME", m_saved.c_str(), 1);
        std::filesystem::remove_all(m_root);
    }
    // The lines written since the capture began, without their CR LF.
    std::vector<std::string> Lines() const {
        std::ifstream file(m_root / "Rondelay" / "RDLYERR.LOG", std::ios::binary);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(file, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

private:
    std::string m_saved;
    std::filesystem::path m_root;
};

}  // namespace rdl::test
