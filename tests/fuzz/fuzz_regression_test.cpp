// The fuzz targets' bodies in the normal build: the inputs of earlier findings (kept small in
// tests/fuzzers/regressions/) and a few built modules and list files run through them here, so
// every sanitizer build checks them too. A broken promise aborts the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzzers/fuzz_bodies.h"
#include "tests/support/module_builder.h"
#include "tests/support/tracker_builder.h"

namespace rdl {
namespace {

using test::ModuleBuilder;

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every kept input of one target, in name order.
std::vector<std::filesystem::path> KeptInputs(const std::string& target) {
    std::vector<std::filesystem::path> paths;
    const std::filesystem::path dir = std::filesystem::path(RONDELAY_FUZZ_REGRESSIONS) / target;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(dir, error)) {
        if (item.is_regular_file()) paths.push_back(item.path());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(FuzzRegressions, ModuleInputs) {
    for (const auto& path : KeptInputs("module")) {
        SCOPED_TRACE(path.string());
        const std::vector<uint8_t> bytes = ReadBytes(path);
        fuzz::ModuleInput(bytes.data(), bytes.size());
    }
    for (const std::string& tag : {std::string("M.K."), std::string("8CHN"), std::string()}) {
        ModuleBuilder b;
        b.Title(tag).Tag(tag).Channels(tag == "8CHN" ? 8 : 4).Order({0, 1});
        b.Sample(1, {"loop", ModuleBuilder::Sine(512), 128, 256, 64, 0, -1});
        b.Cell(0, 0, 0, 1, 428).Cell(0, 8, 1, 1, 214, 0xE, 0x93).Cell(1, 63, 2, 1, 320, 0xB, 0);
        const std::vector<uint8_t> bytes = b.Build();
        fuzz::ModuleInput(bytes.data(), bytes.size());
    }
    // The other formats, whole and cut short.
    for (const test::TrackerFormat format :
         {test::TrackerFormat::Xm, test::TrackerFormat::S3m, test::TrackerFormat::It}) {
        std::vector<uint8_t> bytes = test::BuildTracker(format, test::SimpleTrackerSong(2));
        fuzz::ModuleInput(bytes.data(), bytes.size());
        bytes.resize(bytes.size() / 2);
        fuzz::ModuleInput(bytes.data(), bytes.size());
    }
}

TEST(FuzzRegressions, ListFileInputs) {
    for (const auto& path : KeptInputs("list_file")) {
        SCOPED_TRACE(path.string());
        const std::vector<uint8_t> bytes = ReadBytes(path);
        fuzz::ListFileInput(bytes.data(), bytes.size());
    }
    for (const std::string& text : {std::string("/a.mod\r\n../b.mod\n\n  c//./d.mod \x1a/e.mod"),
                                    std::string("\0\0\t/x\r\r\n/x\n", 11), std::string(5000, 'y')}) {
        fuzz::ListFileInput(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
}

}  // namespace
}  // namespace rdl
