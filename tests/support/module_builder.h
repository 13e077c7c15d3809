// Builds MOD file bytes inside a test: a title, a tag (or none for the 15-sample layout), the
// channel count, samples, the order list and pattern cells. Everything a test checks is visible
// in the few calls that build its module.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace rdl::test {

struct SampleDef {
    std::string name;
    std::vector<int8_t> data;  // the bytes that follow the patterns; padded to an even size
    int loopStart = 0;         // bytes (stored as words)
    int loopLength = 0;        // bytes; 0 or 2 = no loop
    int volume = 64;           // the header byte, may exceed 64
    int finetune = 0;          // the header byte, only the low 4 bits count
    int lengthWords = -1;      // header length in words; -1 = from the data
};

struct CellDef {
    int sample = 0;     // 0..31
    int period = 0;     // 0..4095
    int effect = 0;     // 0..15
    int parameter = 0;  // 0..255
};

class ModuleBuilder {
public:
    ModuleBuilder() { m_order.assign(128, 0); }

    ModuleBuilder& Title(const std::string& title) {
        m_title = title;
        return *this;
    }
    // "" gives the 15-sample layout (no tag); the tag sets no channel count by itself.
    ModuleBuilder& Tag(const std::string& tag) {
        m_tag = tag;
        m_tagSet = true;
        return *this;
    }
    // 4, 6 or 8; also picks the usual tag ("M.K.", "6CHN", "8CHN") unless Tag was called.
    ModuleBuilder& Channels(int channels) {
        m_channels = channels;
        return *this;
    }
    ModuleBuilder& Sample(int index, const SampleDef& sample) {
        m_samples[index] = sample;
        return *this;
    }
    // Sets the order list (the rest stays 0) and, unless SongLength is called, the song length.
    ModuleBuilder& Order(const std::vector<int>& order) {
        m_order.assign(128, 0);
        for (size_t i = 0; i < order.size() && i < 128; ++i) m_order[i] = order[i];
        if (m_songLength < 0) m_songLengthFromOrder = static_cast<int>(order.size());
        return *this;
    }
    ModuleBuilder& OrderEntry(int position, int pattern) {
        m_order.at(position) = pattern;
        return *this;
    }
    ModuleBuilder& SongLength(int length) {
        m_songLength = length;
        return *this;
    }
    // Patterns stored in the file; default: highest order entry + 1.
    ModuleBuilder& PatternsInFile(int count) {
        m_patternsInFile = count;
        return *this;
    }
    ModuleBuilder& Cell(int pattern, int row, int channel, int sample, int period, int effect = 0, int parameter = 0) {
        m_cells[{pattern, row, channel}] = CellDef{sample, period, effect, parameter};
        return *this;
    }

    int ChannelCount() const { return HasTag() ? m_channels : 4; }
    bool HasTag() const { return !TagText().empty(); }
    std::string TagText() const {
        if (m_tagSet) return m_tag;
        return m_channels == 8 ? "8CHN" : m_channels == 6 ? "6CHN" : "M.K.";
    }
    // Offset of pattern 0 in the built file.
    int PatternOffset() const { return HasTag() ? 1084 : 600; }
    int PatternCount() const {
        if (m_patternsInFile >= 0) return m_patternsInFile;
        int highest = 0;
        for (int o : m_order) highest = std::max(highest, o >= 128 ? 0 : o);
        return highest + 1;
    }
    // Offset of the cell's parameter byte in the built file.
    int CellOffset(int pattern, int row, int channel) const {
        return PatternOffset() + pattern * ChannelCount() * 256 + (row * ChannelCount() + channel) * 4;
    }

    std::vector<uint8_t> Build() const {
        const bool tagged = HasTag();
        const int sampleCount = tagged ? 31 : 15;
        const int channels = ChannelCount();
        std::vector<uint8_t> out;
        std::string title = m_title.substr(0, 20);
        title.resize(20, '\0');
        out.insert(out.end(), title.begin(), title.end());
        for (int i = 1; i <= sampleCount; ++i) {
            std::vector<uint8_t> header(30, 0);
            auto it = m_samples.find(i);
            if (it != m_samples.end()) {
                const SampleDef& s = it->second;
                std::string name = s.name.substr(0, 22);
                std::copy(name.begin(), name.end(), header.begin());
                int words = s.lengthWords >= 0 ? s.lengthWords : static_cast<int>((s.data.size() + 1) / 2);
                PutWord(header, 22, words);
                header[24] = static_cast<uint8_t>(s.finetune);
                header[25] = static_cast<uint8_t>(s.volume);
                PutWord(header, 26, s.loopStart / 2);
                PutWord(header, 28, s.loopLength / 2);
            }
            out.insert(out.end(), header.begin(), header.end());
        }
        int songLength = m_songLength >= 0 ? m_songLength : std::max(m_songLengthFromOrder, 1);
        out.push_back(static_cast<uint8_t>(songLength));
        out.push_back(127);
        for (int o : m_order) out.push_back(static_cast<uint8_t>(o));
        if (tagged) {
            std::string tag = TagText();
            tag.resize(4, ' ');
            out.insert(out.end(), tag.begin(), tag.end());
        }
        const int patterns = PatternCount();
        const size_t patternStart = out.size();
        out.resize(patternStart + static_cast<size_t>(patterns) * channels * 256, 0);
        for (const auto& [key, cell] : m_cells) {
            auto [pattern, row, channel] = key;
            if (pattern >= patterns || row > 63 || channel >= channels) continue;
            size_t at = patternStart + static_cast<size_t>(pattern) * channels * 256 + (row * channels + channel) * 4;
            out[at] = static_cast<uint8_t>((cell.sample & 0x10) | ((cell.period >> 8) & 0x0F));
            out[at + 1] = static_cast<uint8_t>(cell.period & 0xFF);
            out[at + 2] = static_cast<uint8_t>(((cell.sample & 0x0F) << 4) | (cell.effect & 0x0F));
            out[at + 3] = static_cast<uint8_t>(cell.parameter);
        }
        for (int i = 1; i <= sampleCount; ++i) {
            auto it = m_samples.find(i);
            if (it == m_samples.end()) continue;
            const SampleDef& s = it->second;
            int words = s.lengthWords >= 0 ? s.lengthWords : static_cast<int>((s.data.size() + 1) / 2);
            if (words * 2 <= 2) continue;  // absent samples take no bytes
            std::vector<uint8_t> bytes(static_cast<size_t>(words) * 2, 0);
            for (size_t k = 0; k < s.data.size() && k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(s.data[k]);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        if (out.size() < m_minimumSize) out.resize(m_minimumSize, 0);
        return out;
    }

    // Pads the built file with zero bytes up to `size` (the loader rejects files below 2048).
    ModuleBuilder& MinimumSize(size_t size) {
        m_minimumSize = size;
        return *this;
    }

    bool WriteTo(const std::string& path) const {
        std::vector<uint8_t> bytes = Build();
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(file);
    }

    // Waveforms for sample data.
    static std::vector<int8_t> Square(int length, int halfPeriod = 16, int amplitude = 100) {
        std::vector<int8_t> d(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i) d[i] = static_cast<int8_t>(((i / halfPeriod) % 2) ? -amplitude : amplitude);
        return d;
    }
    static std::vector<int8_t> Sine(int length, int cycle = 32, int amplitude = 127) {
        std::vector<int8_t> d(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i) {
            d[i] = static_cast<int8_t>(std::lround(amplitude * std::sin(6.283185307179586 * i / cycle)));
        }
        return d;
    }
    static std::vector<int8_t> Ramp(int length) {
        std::vector<int8_t> d(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i) d[i] = static_cast<int8_t>((i % 256) - 128);
        return d;
    }
    static std::vector<int8_t> Constant(int length, int value) {
        return std::vector<int8_t>(static_cast<size_t>(length), static_cast<int8_t>(value));
    }

private:
    static void PutWord(std::vector<uint8_t>& v, size_t at, int words) {
        v[at] = static_cast<uint8_t>((words >> 8) & 0xFF);
        v[at + 1] = static_cast<uint8_t>(words & 0xFF);
    }

    std::string m_title = "test module";
    std::string m_tag;
    bool m_tagSet = false;
    int m_channels = 4;
    std::map<int, SampleDef> m_samples;
    std::vector<int> m_order;
    int m_songLength = -1;
    int m_songLengthFromOrder = 1;
    int m_patternsInFile = -1;
    std::map<std::tuple<int, int, int>, CellDef> m_cells;
    size_t m_minimumSize = 2048;
};

}  // namespace rdl::test
