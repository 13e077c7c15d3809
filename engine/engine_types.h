// The engine's plain records: the loaded module, the song position, the channels, the scopes
// and the state of the sound effects. One engine object owns one of each.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace rdl {

enum EngineStatus : int32_t {
    Playing = 0,
    FileError = 1,
    BadModule = 2,
    Ready = 5,
    Idle = 6,
    NoMemory = 8,
    Loading = 10,
};

enum PanCode : int32_t { PanMute = 0, PanLeft = 1, PanMiddle = 2, PanRight = 3, PanWide = 4 };

// The default pans of the eight channels, as letters (profile key "Channels", --pan).
constexpr char kDefaultPanLetters[] = "LRRLRLLR";
// A pan letter's code: L Left, M Middle, R Right, S Wide (either case); anything else Mute.
int32_t PanCodeOfLetter(char letter);
// The letter stored for a code: '-' Mute, 'L', 'M', 'R', 'S'; '-' for a code outside 0..4.
char PanLetterOfCode(int32_t code);
// The default pan code of channel ch (0..7).
inline int32_t DefaultPanCode(int ch) {
    return PanCodeOfLetter(kDefaultPanLetters[ch & 7]);
}

constexpr int kMaxChannels = 8;
constexpr int kSampleEntries = 32;
constexpr int kOrderEntries = 128;
constexpr int kRowsPerPattern = 64;
constexpr int kMaxPatternBytes = kMaxChannels * 256;
constexpr int kScopeValues = 64;
constexpr int32_t kRenderSpan = 1024;  // most frames the renderer mixes between two events

// Flag bits of SampleInfo::flags.
constexpr int32_t kSampleMuted = 0x8000;       // set by the sample list; mixed as silence
constexpr int32_t kSampleSoundingMask = 0xFF;  // bit c: channel c sounds this sample
// Flag bit of ChannelState::flags.
constexpr int32_t kStepPending = 0x4000;  // step must be recomputed at the end of the tick

struct SampleInfo {
    const char* name = nullptr;        // 22-byte name field in the image; null when absent
    int32_t length = 0;                // bytes that play
    int32_t loopLength = 0;            // bytes
    int32_t loopStart = 0;             // bytes from the start of the data
    int32_t volume = 0;                // 0..64
    int32_t finetune = 0;              // 0..15; 8..15 mean -8..-1 eighth-semitones
    std::atomic<int32_t> flags{0};     // sounding bits 0..7 (mixing thread), mute bit 15 (main thread)
    const int8_t* data = nullptr;      // first sample byte; null = absent
    const int8_t* loopData = nullptr;  // data + loop start; null = no loop

    void Clear();
};

struct ModuleData {
    std::unique_ptr<uint8_t[]> image;    // the module's part of the file, byte for byte; null = no module
    int32_t channelCount = 0;            // 4, 6 or 8
    int32_t songLength = 0;              // order positions in use, 1..128
    int32_t patternCount = 0;            // highest order entry + 1
    int32_t patternSize = 0;             // channelCount * 256 bytes
    int32_t fileSize = 0;                // bytes in the image
    int32_t patternsAvailable = 0;       // patterns wholly inside the image; later ones read as empty
    SampleInfo samples[kSampleEntries];  // entry 0 is always empty
    uint8_t order[kOrderEntries] = {};
    uint8_t* patterns[kOrderEntries] = {};  // into the image; null at or above patternCount

    void Clear();
};

// Pending row-end actions (PlayerState::pending).
constexpr int32_t kPendingSpeed = 1;
constexpr int32_t kPendingBreak = 2;
constexpr int32_t kPendingJump = 4;

struct PlayerState {
    int32_t rowCellIndex = 0;                       // row * channelCount: the row's first cell
    std::atomic<int32_t> position{0};               // order position, read by the main thread
    std::atomic<int32_t> row{0};                    // 0..63, read by the main thread
    int32_t tick = 0;                               // 0..speed-1; 0 is the row tick
    int32_t speed = 6;                              // ticks per row
    int32_t tempo = 250;                            // twice the BPM
    std::atomic<int32_t> pending{0};                // kPending* bits; Cue/Review set the jump bit
    int32_t speedParameter = 0;                     // the row's last F01..F1F, 0 = none
    int32_t tempoParameter = 0;                     // the row's last F20..FFF, 0 = none
    int32_t breakRow = 0;                           // row where a pattern break continues
    std::atomic<int32_t> jumpTarget{0};             // the position before the one a jump continues at
    uint8_t currentPatternNumber = 0;               // the order entry of the position being played
    uint8_t currentPattern[kMaxPatternBytes] = {};  // work copy of that pattern

    // Accurate playback (the reference tracker's rules); unused by the classic rules.
    bool accurate = false;                    // the mode of the row being played, taken at each new row
    int32_t rowRepeats = 0;                   // EEx: further passes of this row
    int32_t rowPass = 0;                      // 0 on the first pass of the row
    int32_t songJump = -1;                    // Bxx of this row: the position, -1 = none
    int32_t songBreak = -1;                   // Dxx of this row: the row, -1 = none
    int32_t loopJump = -1;                    // E6x of this row: the row to go back to, -1 = none
    bool songStop = false;                    // F00 on this row
    bool ledFilter = false;                   // E00 on, E01 off: heard in the Amiga models only
    int32_t family = 0;                       // the TrackerFamily whose rules the row follows
    bool vblank = false;                      // ticks at the screen refresh: no tempo
    int32_t nextTempo = 0;                    // the row's F20..FFF (twice the BPM), from its tick 1; 0 = none
    uint64_t playedRows[kOrderEntries] = {};  // bit r of entry p: row r of position p was played, no loop counting
    // The same while an E6x loop counts, for the loop state since it last changed (a row met
    // again under another count is not a repeat).
    uint64_t loopPlayedRows[kOrderEntries] = {};
    bool loopStateChanged = false;  // an E6x counted on this row

    void Clear();
};

// The classic rule "a jump back is taken once": a Bxx that jumps back to its own position or
// before it reads, on every later pass of its pattern, the position after the one where it was
// taken. Recorded per cell beside the song, never in the pattern bytes; cleared when a module is
// loaded and when a seek replays the song from its start (Stop and Play keep it, so a song
// played again goes on past the jumps it took before).
struct JumpGuards {
    // Per pattern and cell (row * channels + channel): the parameter later passes read, 0 = the
    // pattern's own.
    uint8_t parameter[kOrderEntries][kRowsPerPattern * kMaxChannels] = {};
    bool guarded[kOrderEntries] = {};  // the pattern has a cell above
    bool any = false;

    void Clear();
};

enum TickEffect : int32_t {
    TickNone = 0,
    TickSlide = 1,
    TickVibrato = 2,
    TickArpeggio = 3,
    TickVolumeSlide = 4,
    TickPortamento = 5,
    TickPortamentoVolume = 6,
    TickVibratoVolume = 7,
};

enum PlayState : int32_t { PlaySilent = 0, PlaySample = 1, PlayLoop = 2 };

// The classic rules' effect memories.
struct ClassicMemory {
    int32_t slideAmount = 0;  // signed period change per tick (effects 1, 2)
    int32_t volumeSlide = 0;  // signed volume change per tick
    int32_t arpeggioPeriods[3] = {};
    int32_t arpeggioIndex = 0;      // 0..2, runs on across rows and notes
    int32_t retriggerInterval = 0;  // ticks, 0 = off
    int32_t noteCutTick = 0;        // 0 = off
    int32_t retriggerCountdown = 0;
    int32_t noteDelayCountdown = 0;
    int32_t tickEffect = TickNone;
};

// Accurate playback's effect memories (the reference tracker's rules).
struct AccurateMemory {
    int32_t baseVolume = 0;               // 0..64
    int32_t rowEffect = 0;                // the row's effect 0..15
    int32_t rowParameter = 0;             // and its parameter
    int32_t rowNote = 0;                  // the cell's period, 0 = no note
    int32_t delayedPeriod = 0;            // EDx: the period the note starts with at tick x; left set
                                          // when x >= speed, for the next row's tick 0
    int32_t vibratoWave = 0;              // E4x: bits 0..1 the wave, bit 2 no restart on a note
    int32_t tremoloWave = 0;              // E7x: the same
    int32_t tremoloPosition = 0;          // 0..63
    int32_t tremoloSpeed = 0;             // 0..15
    int32_t tremoloDepth = 0;             // 0..15
    int32_t glissando = 0;                // E3x
    int32_t offsetMemory = 0;             // the last 9xx parameter
    int32_t sampleStart = 0;              // bytes: where a note starts the sample (9xx adds to it)
    int32_t loopRow = 0;                  // E60: the row E6x goes back to
    int32_t loopCount = 0;                // E6x jumps still owed, 0 = none running
    int32_t funkSpeed = 0;                // EFx
    int32_t funkCounter = 0;              // 0..127
    int32_t funkPosition = 0;             // the loop byte last inverted
    SampleInfo* pendingSample = nullptr;  // takes over when the sample playing reaches its loop point
    SampleInfo* noteSample = nullptr;     // rules without the swap: the sample the next note takes
    int32_t noteSampleNumber = 0;
    int32_t pendingSampleNumber = 0;
};

// The replayer's record of one channel. What the mixer plays is the channel's Voice, which the
// replayer tells at the end of every tick (sample, volume, step) and when a note starts.
struct ChannelState {
    SampleInfo* sample = nullptr;  // entry in use; entry 0 after ResetSong
    int32_t sampleNumber = 0;      // 0..31, 0 = none
    int32_t volume = 0;            // 0..64: the volume the voice is told
    int32_t frequency = 0;         // pitch numerator / period: bytes per second at normal speed
    int32_t period = 0;            // 113..4096 once moved by effects; 0 before the first note
    int32_t currentEffect = 0;     // the row's effect; 0x10 + x for Ex (informational)
    int32_t portamentoTarget = 0;  // a period
    int32_t finetune = 0;          // 0..15
    int32_t vibratoPosition = 0;   // 0..63
    int32_t vibratoDepth = 0;      // 0..15
    int32_t portamentoSpeed = 0;   // period change per tick
    int32_t vibratoSpeed = 0;      // 0..15
    int32_t flags = 0;             // kStepPending
    ClassicMemory classic;
    // Accurate playback only. `volume` is then the volume heard (tremolo), `accurate.baseVolume`
    // the one the effects change; `period` is the stored period, the one heard is set through
    // frequency.
    AccurateMemory accurate;

    void ResetAccurate() { accurate = AccurateMemory{}; }
};

// Per channel: the pan code and the oscilloscope capture shared with the wave display.
// The renderer writes values below `count` and then raises it (release); the display reads the
// values once it sees 64 (acquire) and writes 0 back.
struct ChannelScope {
    std::atomic<int32_t> panCode{PanMute};
    int32_t values[kScopeValues] = {};  // current values at successive capture instants
    std::atomic<int32_t> count{0};      // 0..64
    std::atomic<uint8_t> noteStarted{0};
    std::atomic<uint8_t> waitForTrigger{0};

    void ClearCapture();  // all but the pan code
};

// The echo ring holds 11051 entries at 44100 frames/s; it is sized for the highest rate the
// renderer takes (96000) so that the longest delay always lies inside it.
constexpr int32_t kEchoRingSize = 24051;
// Fed-back values are held within this bound so that no later stage overflows.
constexpr int32_t kEchoLimit = 1 << 23;

struct EchoState {
    int32_t ring[kEchoRingSize] = {};
    int32_t writeIndex = 0;
    int32_t pacing = 0;              // ring writes owed, in device-rate units
    std::atomic<int32_t> delay{0};   // ring entries
    std::atomic<int32_t> volume{0};  // 0..48
    std::atomic<bool> enabled{false};
    std::atomic<int32_t> volumeSetting{0};  // 0..100 as last passed in
    std::atomic<int32_t> delaySetting{0};
};

constexpr int32_t kPhaseRingSize = 128;

struct PhaseState {
    int32_t ringA[kPhaseRingSize] = {};
    int32_t ringB[kPhaseRingSize] = {};
    int32_t writeIndex = 0;
    int32_t readIndex = 0;
    std::atomic<bool> enabled{false};
    std::atomic<int32_t> mode{0};  // 0 Headphones, 1 Speakers
};

constexpr int32_t kNonlinearTableSize = 65536;

// The expander and compressor curves, indexed -32768..32767 through the offset pointers.
struct NonlinearTables {
    std::unique_ptr<int32_t[]> expanderTable;
    std::unique_ptr<int32_t[]> compressorTable;
    const int32_t* expander = nullptr;    // expanderTable + 32768
    const int32_t* compressor = nullptr;  // compressorTable + 32768
};

// Built on the first call, shared by every engine.
const NonlinearTables& SharedNonlinearTables();

struct NonlinearState {
    // The shared tables, set when the nonlinear stage is first switched on.
    const int32_t* expander = nullptr;
    const int32_t* compressor = nullptr;
    int32_t carryA1 = 0, carryA2 = 0, carryB1 = 0, carryB2 = 0;
};

}  // namespace rdl
