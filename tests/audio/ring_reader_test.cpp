/*
 * Checks how a reader hands a ring of four 64-byte buffers to a device that may ask for any number
 * of bytes. The tests call Read directly and compare what it copied out with the ring, while a
 * BufferEvent counts the posts made as buffers are used up. Rewind, SetLevel and SetToneStage are
 * called between reads on the same thread, so the expected bytes and post counts are exact.
 */
#include "audio/ring_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace rdl {
namespace {

constexpr int kBuffer = 64;  // bytes in one buffer of the test ring

// The reader works on the vector's own storage: tests may overwrite the bytes in place after
// construction, but must not resize the vector.
struct Ring {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(4 * kBuffer);
    BufferEvent event{false};
    RingReader reader;
    explicit Ring(int32_t bits) {
        // 7 is odd, so the 256 bytes all differ (3, 10, 17 and so on) and a byte taken from the
        // wrong place cannot match.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
        reader.Attach(DeviceRing{bytes.data(), kBuffer, &event}, bits);
    }
};

TEST(RingReader, AnyPieceSizeTakesTheRingInOrderAndPostsPerBuffer) {
    // Piece sizes in bytes, whole 16-bit stereo frames, smaller and larger than a buffer.
    for (int piece : {4, 12, 60, 64, 68, 100, 256, 300, 1000}) {
        SCOPED_TRACE("piece " + std::to_string(piece));
        Ring ring(16);
        std::vector<uint8_t> out;
        int64_t taken = 0;
        while (taken < 3 * 4 * kBuffer + 17 * 4) {
            std::vector<uint8_t> chunk(static_cast<size_t>(piece));
            ring.reader.Read(chunk.data(), piece);
            out.insert(out.end(), chunk.begin(), chunk.end());
            taken += piece;
            // A post falls due when a buffer's last byte is taken: pieces of 100 give 1 post, then
            // 200 / 64 = 3, and one piece of 300 gives 4 at once.
            ASSERT_EQ(ring.event.TotalPosts(), static_cast<uint64_t>(taken / kBuffer));
        }
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_EQ(out[i], ring.bytes[i % ring.bytes.size()]) << "byte " << i;
        }
    }
}

TEST(RingReader, RewindStartsAgainAtBufferZero) {
    Ring ring(8);
    uint8_t out[100];
    ring.reader.Read(out, 100);
    // The first read stopped 36 bytes into buffer 1; both the buffer and the offset in it must go
    // back to zero.
    ring.reader.Rewind();
    ring.reader.Read(out, 10);
    EXPECT_EQ(std::memcmp(out, ring.bytes.data(), 10), 0);
}

TEST(RingReader, LevelChangeWaitsForTheNextBuffer) {
    struct Case {
        int32_t bits;
        uint8_t lo, hi;          // every sample of the ring
        uint8_t halfLo, halfHi;  // the same at level 50
    };
    // 8-bit samples are unsigned, so a lower level pulls them towards the middle of the range, not
    // towards 0.
    const Case cases[] = {
        {16, 0xE8, 0x03, 0xF4, 0x01},  // 1000 -> 500
        {16, 0x18, 0xFC, 0x0C, 0xFE},  // -1000 -> -500
        {8, 0xFF, 0xFF, 0xBF, 0xBF},   // 255 -> 191
        {8, 0x00, 0x00, 0x40, 0x40},   // 0 -> 64
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("bits " + std::to_string(c.bits));
        Ring ring(c.bits);
        for (size_t i = 0; i < ring.bytes.size(); i += 2) {
            ring.bytes[i] = c.lo;
            ring.bytes[i + 1] = c.hi;
        }
        uint8_t first[kBuffer / 2];
        uint8_t second[kBuffer];
        ring.reader.Read(first, kBuffer / 2);
        ring.reader.SetLevel(50);
        ring.reader.Read(second, kBuffer);  // the rest of buffer 0, then half of buffer 1
        for (int i = 0; i < kBuffer / 2; i += 2) {
            EXPECT_EQ(second[i], c.lo) << i;
            EXPECT_EQ(second[i + 1], c.hi) << i;
        }
        for (int i = kBuffer / 2; i < kBuffer; i += 2) {
            EXPECT_EQ(second[i], c.halfLo) << i;
            EXPECT_EQ(second[i + 1], c.halfHi) << i;
        }
        EXPECT_EQ(ring.bytes[0], c.lo);  // the ring itself is never changed
    }
}

TEST(RingReader, ToneStageRunsOnEachPieceAfterTheVolume) {
    struct Seen {
        std::vector<size_t> pieces;
        std::vector<uint8_t> bytes;
    } seen;
    Ring ring(8);
    std::memset(ring.bytes.data(), 0xFF, ring.bytes.size());
    ring.reader.SetLevel(50);
    ring.reader.SetToneStage(
        [](void* context, uint8_t* pcm, size_t bytes) {
            auto* s = static_cast<Seen*>(context);
            s->pieces.push_back(bytes);
            s->bytes.insert(s->bytes.end(), pcm, pcm + bytes);
            pcm[0] = 1;  // the stage works in place on the device's copy
        },
        &seen);
    uint8_t out[100];
    ring.reader.Read(out, 100);
    EXPECT_EQ(seen.pieces, (std::vector<size_t>{64, 36}));
    // 0xBF is 255 at level 50, so the stage was given samples already scaled. The bytes are
    // recorded before the stage writes its 1.
    EXPECT_EQ(std::count(seen.bytes.begin(), seen.bytes.end(), 0xBF), 100);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[64], 1);
    EXPECT_EQ(ring.bytes[0], 0xFF);
}

// Silence is 0x7F for 8-bit samples, and no post is made because no buffer was used up.
TEST(RingReader, WithoutARingItGivesSilence) {
    for (int32_t bits : {8, 16}) {
        BufferEvent event(false);
        RingReader reader;
        reader.Attach(DeviceRing{nullptr, 0, &event}, bits);
        uint8_t out[8];
        reader.Read(out, 8);
        EXPECT_EQ(out[3], bits == 8 ? 0x7F : 0x00);
        EXPECT_EQ(event.TotalPosts(), 0u);
    }
}

}  // namespace
}  // namespace rdl
