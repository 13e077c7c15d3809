// Builds XM, S3M and IT module bytes inside a test, from one small description: a title, the
// channels, the speed and tempo, 8-bit samples and the rows of one or more patterns played in
// order. Only what the tests need: notes with a sample or instrument, no effects, no envelopes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace rdl::test {

enum class TrackerFormat { Xm, S3m, It };

// With 8-bit data one frame is one byte, so the same numbers serve as lengths and loop points in
// all three formats. XM stores loopLength itself; S3M and IT store the loop's end, loopStart +
// loopLength.
struct TrackerSample {
    std::string name;
    std::vector<int8_t> data;
    int loopStart = 0;  // in frames; loopLength 0 = no loop
    int loopLength = 0;
    int volume = 64;  // 0..64
};

// The writers treat a cell with a negative note as empty and drop its sample number too. XM's
// notes run from 1 to 96 and are written as note - 11, so a song meant for all three formats keeps
// to notes 12..107.
struct TrackerCell {
    int note = -1;   // semitones, 60 = C-5 (IT's numbering); -1 = none
    int sample = 0;  // 1..; 0 = none
};

struct TrackerPattern {
    int rows = 64;
    // cells[row * channels + channel]; missing cells are empty
    std::vector<TrackerCell> cells;
};

// The single description that the three writers read. Nothing is checked on the way: each entry of
// orders must be a valid index into patterns, and the counts must fit the fields of the chosen
// format.
struct TrackerSong {
    std::string title = "tracker song";
    int channels = 4;
    int speed = 6;
    int tempo = 125;
    std::vector<TrackerSample> samples;
    std::vector<TrackerPattern> patterns;
    std::vector<int> orders;  // pattern numbers

    // The seconds the song lasts: every row of every order at speed ticks of 2.5 / tempo s.
    double Seconds() const {
        // Two orders of a 64-row pattern at speed 6 and tempo 125 give 128 * 6 * 2.5 / 125 = 15.36
        // seconds.
        double rows = 0;
        for (const int o : orders) rows += patterns[static_cast<size_t>(o)].rows;
        return rows * speed * 2.5 / tempo;
    }
    TrackerCell Cell(const TrackerPattern& p, int row, int channel) const {
        // Cells lie row by row: with 4 channels, row 2, channel 1 is index 9. A list that ends
        // early reads as empty cells, so a test may fill in just the first rows.
        const size_t i = static_cast<size_t>(row * channels + channel);
        return i < p.cells.size() ? p.cells[i] : TrackerCell{};
    }
};

// A song of `orders` orders over one 64-row pattern: a note of each sample in turn on the
// channels, every 8 rows, the samples a looped square and a looped saw.
inline TrackerSong SimpleTrackerSong(int orders = 2) {
    TrackerSong song;
    TrackerSample square{"square", {}, 0, 64, 48};
    for (int i = 0; i < 64; ++i) square.data.push_back(static_cast<int8_t>(i < 32 ? 90 : -90));
    TrackerSample saw{"saw", {}, 0, 100, 64};
    // Rises from -100 at i = 0 to 98 at i = 99, then the loop drops it back to the start.
    for (int i = 0; i < 100; ++i) saw.data.push_back(static_cast<int8_t>(i * 2 - 100));
    song.samples = {square, saw};
    TrackerPattern p;
    p.cells.resize(static_cast<size_t>(p.rows * song.channels));
    for (int row = 0; row < p.rows; row += 8) {
        for (int ch = 0; ch < song.channels; ++ch) {
            // Channels lie 7 semitones apart and each step of 8 rows raises them by one;
            // neighbouring channels use different samples and swap at each step. Row 8, channel 1
            // gets note 48 + 7 + 1 = 56 and sample 1 + (1 + 1) % 2 = 1.
            p.cells[static_cast<size_t>(row * song.channels + ch)] = {48 + 7 * ch + row / 8, 1 + (row / 8 + ch) % 2};
        }
    }
    song.patterns = {p};
    song.orders.assign(static_cast<size_t>(orders), 0);
    return song;
}

namespace tracker_detail {

// Keeps the low 8 bits only, so -1 becomes 255 and a value too large for its field wraps without
// an error.
inline void Put8(std::vector<uint8_t>& out, int v) {
    out.push_back(static_cast<uint8_t>(v));
}
// Low byte first, as all three formats store their numbers; Put32 builds on this with the low word
// first.
inline void Put16(std::vector<uint8_t>& out, int v) {
    Put8(out, v & 0xFF);
    Put8(out, (v >> 8) & 0xFF);
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, static_cast<int>(v & 0xFFFF));
    Put16(out, static_cast<int>(v >> 16));
}
// Fills a fixed-size field: longer text is cut, shorter text is padded with zero bytes. An empty
// text therefore writes a run of zeros.
inline void PutText(std::vector<uint8_t>& out, const std::string& text, size_t size) {
    for (size_t i = 0; i < size; ++i) Put8(out, i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}
// Fills in a field written earlier as a placeholder, once its value is known. The bytes at `at`
// must already exist, since nothing is appended or checked.
inline void Set16(std::vector<uint8_t>& out, size_t at, int v) {
    out[at] = static_cast<uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
inline void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    Set16(out, at, static_cast<int>(v & 0xFFFF));
    Set16(out, at + 2, static_cast<int>(v >> 16));
}
// S3M addresses its blocks in units of 16 bytes, so each block must start on such a boundary
// before its pointer is taken. An aligned size adds nothing.
inline void Align16(std::vector<uint8_t>& out) {
    while (out.size() % 16 != 0) Put8(out, 0);
}

// Writes the file front to back: header, order table, patterns, then each instrument directly
// followed by its one sample header and data. XM has no pointer table; a reader finds each block
// from the sizes before it, so a wrong size shifts everything after it.
inline std::vector<uint8_t> BuildXm(const TrackerSong& s) {
    std::vector<uint8_t> out;
    PutText(out, "Extended Module: ", 17);
    PutText(out, s.title, 20);
    Put8(out, 0x1A);
    PutText(out, "test writer", 20);
    Put16(out, 0x0104);
    Put32(out, 276);  // header size from this field: 20 bytes of fields and the 256 orders
    Put16(out, static_cast<int>(s.orders.size()));
    Put16(out, 0);  // restart position
    Put16(out, s.channels);
    Put16(out, static_cast<int>(s.patterns.size()));
    Put16(out, static_cast<int>(s.samples.size()));  // one instrument per sample
    Put16(out, 1);                                   // linear frequencies
    Put16(out, s.speed);
    Put16(out, s.tempo);
    for (size_t i = 0; i < 256; ++i) Put8(out, i < s.orders.size() ? s.orders[i] : 0);
    for (const TrackerPattern& p : s.patterns) {
        // The pattern header's own length: 4 bytes for this field, 1 for the packing type, 2 for
        // the rows and 2 for the packed size.
        Put32(out, 9);
        Put8(out, 0);
        Put16(out, p.rows);
        // The packed size is known only after the rows are written, so its place is kept and
        // filled in below.
        const size_t sizeAt = out.size();
        Put16(out, 0);
        const size_t start = out.size();
        for (int row = 0; row < p.rows; ++row) {
            for (int ch = 0; ch < s.channels; ++ch) {
                const TrackerCell c = s.Cell(p, row, ch);
                // An empty cell still needs its byte: XM cells carry no channel number, so their
                // position alone tells the channel and row.
                if (c.note < 0) {
                    Put8(out, 0x80);  // packed: nothing follows
                    continue;
                }
                Put8(out, 0x83);         // note and instrument
                Put8(out, c.note - 11);  // XM's 1 = C-0; C-5 (60) is 49
                Put8(out, c.sample);
            }
        }
        Set16(out, sizeAt, static_cast<int>(out.size() - start));
    }
    for (const TrackerSample& smp : s.samples) {
        const size_t headerStart = out.size();
        Put32(out, 263);
        PutText(out, smp.name, 22);
        Put8(out, 0);
        Put16(out, 1);
        // Size of one sample header: three 4-byte numbers, six single bytes and the 22-byte name.
        Put32(out, 40);
        while (out.size() < headerStart + 263) Put8(out, 0);  // note map (all sample 0), no envelopes
        Put32(out, static_cast<uint32_t>(smp.data.size()));
        Put32(out, static_cast<uint32_t>(smp.loopStart));
        Put32(out, static_cast<uint32_t>(smp.loopLength));
        Put8(out, smp.volume);
        Put8(out, 0);                           // finetune
        Put8(out, smp.loopLength > 0 ? 1 : 0);  // forward loop, 8-bit
        Put8(out, 128);                         // pan
        Put8(out, 0);                           // relative note
        Put8(out, 0);
        PutText(out, smp.name, 22);
        int8_t previous = 0;
        for (const int8_t v : smp.data) {
            // The difference wraps at 8 bits and the reader's sum wraps back: from 90 to -90 is
            // -180, stored as 76, and 90 + 76 = 166 reads as -90.
            Put8(out, static_cast<uint8_t>(v - previous));  // stored as deltas
            previous = v;
        }
    }
    return out;
}

// Writes the header, orders and a table of zero pointers, then the instruments, patterns and
// sample data. Each pointer is filled in when its block's position is known; the sample data comes
// last, so the instrument headers are patched a second time.
inline std::vector<uint8_t> BuildS3m(const TrackerSong& s) {
    std::vector<uint8_t> out;
    PutText(out, s.title, 28);
    Put8(out, 0x1A);
    Put8(out, 16);
    Put16(out, 0);
    const int orders = static_cast<int>(s.orders.size()) + 1;  // an end marker after the orders
    const int instruments = static_cast<int>(s.samples.size());
    const int patterns = static_cast<int>(s.patterns.size());
    Put16(out, orders);
    Put16(out, instruments);
    Put16(out, patterns);
    Put16(out, 0);
    Put16(out, 0x1320);  // Scream Tracker 3.20
    Put16(out, 2);       // unsigned samples
    PutText(out, "SCRM", 4);
    Put8(out, 64);  // global volume
    Put8(out, s.speed);
    Put8(out, s.tempo);
    Put8(out, 0xB0);  // stereo, master volume 48
    Put8(out, 0);
    Put8(out, 0);  // no pan table
    while (out.size() < 0x40) Put8(out, 0);
    // Even channels go to the left group 0..7 and odd ones to the right group 8..15, so channels
    // 0, 1, 2, 3 become 0, 8, 1, 9. This holds for up to 16 channels; 255 marks an unused one.
    for (int ch = 0; ch < 32; ++ch) Put8(out, ch < s.channels ? (ch % 2 == 0 ? ch / 2 : 8 + ch / 2) : 255);
    for (const int o : s.orders) Put8(out, o);
    Put8(out, 255);
    const size_t instrumentPointers = out.size();
    // Instrument pointers come first and pattern pointers after them, which is why the pattern
    // loop adds `instruments` to its index.
    for (int i = 0; i < instruments + patterns; ++i) Put16(out, 0);
    std::vector<size_t> memsegAt;
    for (int i = 0; i < instruments; ++i) {
        const TrackerSample& smp = s.samples[static_cast<size_t>(i)];
        Align16(out);
        Set16(out, instrumentPointers + 2 * static_cast<size_t>(i), static_cast<int>(out.size() / 16));
        Put8(out, 1);
        PutText(out, "", 12);
        // Remembers where the 3-byte data pointer lies, to be filled in after the patterns.
        memsegAt.push_back(out.size());
        Put8(out, 0);
        Put16(out, 0);
        Put32(out, static_cast<uint32_t>(smp.data.size()));
        Put32(out, static_cast<uint32_t>(smp.loopStart));
        Put32(out, static_cast<uint32_t>(smp.loopStart + smp.loopLength));
        Put8(out, smp.volume);
        Put8(out, 0);
        Put8(out, 0);
        Put8(out, smp.loopLength > 0 ? 1 : 0);
        Put32(out, 8363);
        PutText(out, "", 12);
        PutText(out, smp.name, 28);
        PutText(out, "SCRS", 4);
    }
    for (int i = 0; i < patterns; ++i) {
        const TrackerPattern& p = s.patterns[static_cast<size_t>(i)];
        Align16(out);
        Set16(out, instrumentPointers + 2 * static_cast<size_t>(instruments + i), static_cast<int>(out.size() / 16));
        const size_t start = out.size();
        Put16(out, 0);
        // An S3M pattern has 64 rows, so a shorter one is completed with empty rows and rows past
        // 64 are dropped.
        for (int row = 0; row < 64; ++row) {
            for (int ch = 0; ch < s.channels && row < p.rows; ++ch) {
                const TrackerCell c = s.Cell(p, row, ch);
                if (c.note < 0) continue;
                // The low five bits hold the channel and 0x20 announces note and instrument. The
                // byte is thus never 0, which ends a row.
                Put8(out, 0x20 | ch);
                Put8(out, ((c.note / 12) << 4) | (c.note % 12));  // octave and semitone: C-5 is 0x50
                Put8(out, c.sample);
            }
            Put8(out, 0);
        }
        // The length counts its own two bytes, unlike the IT writer's, which leaves the pattern
        // header out.
        Set16(out, start, static_cast<int>(out.size() - start));
    }
    for (int i = 0; i < instruments; ++i) {
        const TrackerSample& smp = s.samples[static_cast<size_t>(i)];
        Align16(out);
        const size_t paragraph = out.size() / 16;
        // The 24-bit paragraph number is split unusually: its high byte comes first, then the low
        // 16 bits in the normal order.
        out[memsegAt[static_cast<size_t>(i)]] = static_cast<uint8_t>(paragraph >> 16);
        Set16(out, memsegAt[static_cast<size_t>(i)] + 1, static_cast<int>(paragraph & 0xFFFF));
        // Moves signed data to the unsigned form announced in the header: -128 becomes 0, 0
        // becomes 128 and 127 becomes 255.
        for (const int8_t v : smp.data) Put8(out, static_cast<uint8_t>(v + 128));
    }
    return out;
}

// Same plan as the S3M writer, but the pointers are 32-bit byte offsets from the start of the
// file, so blocks need no alignment. In sample mode a cell's number picks a sample directly.
inline std::vector<uint8_t> BuildIt(const TrackerSong& s) {
    std::vector<uint8_t> out;
    PutText(out, "IMPM", 4);
    PutText(out, s.title, 26);
    Put16(out, 0x1004);
    const int orders = static_cast<int>(s.orders.size()) + 1;
    const int samples = static_cast<int>(s.samples.size());
    const int patterns = static_cast<int>(s.patterns.size());
    Put16(out, orders);
    Put16(out, 0);  // no instruments: sample mode
    Put16(out, samples);
    Put16(out, patterns);
    Put16(out, 0x0214);
    Put16(out, 0x0200);
    Put16(out, 1 | 8);  // stereo, linear slides
    Put16(out, 0);
    Put8(out, 128);  // global volume
    Put8(out, 48);   // mix volume
    Put8(out, s.speed);
    Put8(out, s.tempo);
    Put8(out, 128);  // separation
    Put8(out, 0);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    // Even channels are panned fully left and odd ones fully right. Unused channels are centred at
    // 32, with 128 added to switch them off.
    for (int ch = 0; ch < 64; ++ch) Put8(out, ch < s.channels ? (ch % 2 == 0 ? 0 : 64) : 128 + 32);
    for (int ch = 0; ch < 64; ++ch) Put8(out, 64);
    for (const int o : s.orders) Put8(out, o);
    Put8(out, 255);
    const size_t pointers = out.size();
    for (int i = 0; i < samples + patterns; ++i) Put32(out, 0);
    std::vector<size_t> dataPointerAt;
    for (int i = 0; i < samples; ++i) {
        const TrackerSample& smp = s.samples[static_cast<size_t>(i)];
        Set32(out, pointers + 4 * static_cast<size_t>(i), static_cast<uint32_t>(out.size()));
        PutText(out, "IMPS", 4);
        PutText(out, "", 12);
        Put8(out, 0);
        Put8(out, 64);
        Put8(out, 1 | (smp.loopLength > 0 ? 0x10 : 0));  // has data, 8-bit, loop
        Put8(out, smp.volume);
        PutText(out, smp.name, 26);
        Put8(out, 1);  // signed
        Put8(out, 32);
        Put32(out, static_cast<uint32_t>(smp.data.size()));
        Put32(out, static_cast<uint32_t>(smp.loopStart));
        Put32(out, static_cast<uint32_t>(smp.loopStart + smp.loopLength));
        Put32(out, 8363);
        Put32(out, 0);
        Put32(out, 0);
        dataPointerAt.push_back(out.size());
        Put32(out, 0);
        Put32(out, 0);  // no vibrato
    }
    for (int i = 0; i < patterns; ++i) {
        const TrackerPattern& p = s.patterns[static_cast<size_t>(i)];
        Set32(out, pointers + 4 * static_cast<size_t>(samples + i), static_cast<uint32_t>(out.size()));
        const size_t start = out.size();
        Put16(out, 0);
        Put16(out, p.rows);
        Put32(out, 0);
        // The stored length counts from here, without the 8 header bytes before it.
        const size_t data = out.size();
        for (int row = 0; row < p.rows; ++row) {
            for (int ch = 0; ch < s.channels; ++ch) {
                const TrackerCell c = s.Cell(p, row, ch);
                if (c.note < 0) continue;
                // Channels count from 1 here, because a 0 byte ends the row. The top bit says that
                // a mask byte follows, so each cell is written in full and none relies on an
                // earlier mask.
                Put8(out, (ch + 1) | 0x80);
                Put8(out, 1 | 2);  // note and instrument
                Put8(out, c.note);
                Put8(out, c.sample);
            }
            Put8(out, 0);
        }
        Set16(out, start, static_cast<int>(out.size() - data));
    }
    for (int i = 0; i < samples; ++i) {
        Set32(out, dataPointerAt[static_cast<size_t>(i)], static_cast<uint32_t>(out.size()));
        for (const int8_t v : s.samples[static_cast<size_t>(i)].data) Put8(out, static_cast<uint8_t>(v));
    }
    return out;
}

}  // namespace tracker_detail

// All three formats come from the same song, so a test can compare them against one description.
inline std::vector<uint8_t> BuildTracker(TrackerFormat format, const TrackerSong& song) {
    switch (format) {
        case TrackerFormat::Xm:
            return tracker_detail::BuildXm(song);
        case TrackerFormat::S3m:
            return tracker_detail::BuildS3m(song);
        case TrackerFormat::It:
            return tracker_detail::BuildIt(song);
    }
    // Reached only when format holds a value outside the enumerators; the result is then empty.
    return {};
}

}  // namespace rdl::test
