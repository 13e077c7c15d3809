// Writes the fuzzers' seed corpora: small modules of every tag and the tagless layout with
// cells of every effect, list files and profiles. Usage: make_seeds DIR (makes DIR/module,
// DIR/list_file and DIR/profile).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/module_builder.h"

namespace {

using rdl::test::ModuleBuilder;
using rdl::test::SampleDef;

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Builds one small song of two alternating patterns. effectBase shifts which effect falls on which
// row, so two songs of the same layout differ in their cells.
ModuleBuilder Song(const std::string& tag, int channels, int effectBase) {
    ModuleBuilder b;
    b.Title("seed " + (tag.empty() ? std::string("tagless") : tag)).Tag(tag).Channels(channels);
    const int samples = tag.empty() ? 15 : 31;
    for (int i = 1; i <= 4 && i <= samples; ++i) {
        SampleDef s{"sample " + std::to_string(i), ModuleBuilder::Sine(256 * i, 16 * i), 0, 0, 64 - i * 8, i, -1};
        if (i % 2 == 0) {
            s.loopStart = 64;
            s.loopLength = 128;
        }
        b.Sample(i, s);
    }
    b.Order({0, 1, 0});
    // Keeps the channel number of each cell below the number of channels the layout has.
    const int used = tag.empty() ? 4 : channels;
    for (int row = 0; row < 64; ++row) {
        const int effect = (effectBase + row) % 16;
        // A jump (0xB) goes to position 0, which the order list has. Speed (0xF) is kept between 1
        // and 8, never 0: base 0 puts it on rows 15, 31 and so on with value 8, base 7 on rows 8,
        // 24 and so on with value 1. Other effects get scattered bytes, such as 7 * 37 = 259,
        // masked to 3.
        const int parameter = effect == 0xB ? 0 : effect == 0xF ? 1 + row % 8 : (row * 37) & 0xFF;
        b.Cell(row % 2, row, row % used, 1 + row % 4, 214 + 8 * (row % 24), effect, parameter);
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    // Folders that exist already are no error, so a second run overwrites the seeds in place.
    for (const char* sub : {"module", "list_file", "profile"}) std::filesystem::create_directories(root / sub);

    struct Layout {
        const char* tag;
        int channels;
    };
    // Numbers the files across all layouts: nine layouts with two bases give seed0 to seed17. A
    // layout put in the middle renumbers those after it.
    int n = 0;
    for (const Layout& l :
         {Layout{"M.K.", 4}, Layout{"M&K!", 4}, Layout{"FLT4", 4}, Layout{"4CHN", 4}, Layout{"6CHN", 6},
          Layout{"FLT6", 6}, Layout{"8CHN", 8}, Layout{"FLT8", 8}, Layout{"", 4}}) {
        // An odd shift swaps the parity: base 0 has the even effects on even rows, base 7 the odd
        // ones.
        for (int effectBase : {0, 7}) {
            const std::vector<uint8_t> bytes = Song(l.tag, l.channels, effectBase).Build();
            WriteFile(root / "module" / ("seed" + std::to_string(n++) + ".mod"),
                      std::string(bytes.begin(), bytes.end()));
        }
    }

    WriteFile(root / "list_file" / "plain.lst", "/music/one.mod\r\n/music/two.mod\r\n");
    WriteFile(root / "list_file" / "mixed.lst",
              "  relative/../x.mod\n\t./a//b/./c.MOD \r\n\r\n/../up.mod\rlast.mod\x1a/after.mod\r\n");
    // The length is given because the text starts with zero bytes, which would end a plain C
    // string at once.
    WriteFile(root / "list_file" / "blanks.lst", std::string("\0\0 \t\r\n/x.mod", 13));

    WriteFile(root / "profile" / "full.ini",
              "[Rondelay]\nBits=16\nChan=2\nFreq=44100\nQual=0\nSpd=50\nTem=50\nVol=50\neVol=0\neDly=0\n"
              "Channels=LRRLRLLR\nOptions=1\nWindows=0\ndefDIR=/music/*.MOD\nlstDIR=/music/*.LST\n"
              "SamPos1=10 20 300 200\nLstPos=2147483647 0 300 300\nDftPos1=0 99999 1 1\n");
    // Values a reader has to cope with: a quoted number, a negative volume and positions that are
    // not numbers.
    WriteFile(root / "profile" / "odd.ini", "[Rondelay]\nFreq=\"44100\"\nVol=-7\nChannels=L, R\nWavPos1=a b c d\n");
    return 0;
}
