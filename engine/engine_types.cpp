/*
 * Resets the engine's plain records in place and converts pan codes to and from their letters. The
 * records hold atomics, so they are cleared field by field. No function here takes a lock.
 */
#include "engine/engine_types.h"

#include <cstring>

namespace rdl {

int32_t PanCodeOfLetter(char letter) {
    switch (letter) {
        case 'L':
        case 'l':
            return PanLeft;
        case 'M':
        case 'm':
            return PanMiddle;
        case 'R':
        case 'r':
            return PanRight;
        case 'S':
        case 's':
            return PanWide;
        default:
            return PanMute;
    }
}

// Code 4 gives 'S', which PanCodeOfLetter turns back into 4; '-' reads back as Mute through its
// default case.
char PanLetterOfCode(int32_t code) {
    constexpr char letters[5] = {'-', 'L', 'M', 'R', 'S'};
    return code >= 0 && code < 5 ? letters[code] : '-';
}

void SampleInfo::Clear() {
    name = nullptr;
    length = loopLength = loopStart = volume = finetune = 0;
    flags.store(0, std::memory_order_relaxed);
    data = nullptr;
    loopData = nullptr;
}

// Sample and pattern pointers point into the image, so they must be nulled whenever it is freed.
void ModuleData::Clear() {
    image.reset();
    channelCount = songLength = patternCount = patternSize = fileSize = patternsAvailable = 0;
    for (auto& s : samples) s.Clear();
    for (auto& o : order) o = 0;
    for (auto& p : patterns) p = nullptr;
}

// Speed and tempo become 0, not the 6 and 250 of a new object, so they must be set before ticks
// run.
void PlayerState::Clear() {
    rowCellIndex = 0;
    position.store(0, std::memory_order_relaxed);
    row.store(0, std::memory_order_relaxed);
    tick = speed = tempo = 0;
    pending.store(0, std::memory_order_relaxed);
    speedParameter = tempoParameter = breakRow = 0;
    jumpTarget.store(0, std::memory_order_relaxed);
    currentPatternNumber = 0;
    for (auto& b : currentPattern) b = 0;
    accurate = false;
    rowRepeats = rowPass = 0;
    // Here -1 means none, because 0 is a valid position or row.
    songJump = songBreak = loopJump = -1;
    ledFilter = false;
    songStop = false;
    nextTempo = 0;
    family = 0;
    vblank = false;
    for (auto& r : playedRows) r = 0;
    for (auto& r : loopPlayedRows) r = 0;
    loopStateChanged = false;
}

void JumpGuards::Clear() {
    if (!any) {
        return;
    }
    // Only marked patterns are wiped: with two guarded, 1024 bytes instead of all 65536. A
    // parameter written without setting both flags would survive.
    for (int i = 0; i < kOrderEntries; ++i) {
        if (guarded[i]) {
            std::memset(parameter[i], 0, sizeof parameter[i]);
            guarded[i] = false;
        }
    }
    any = false;
}

void ChannelScope::ClearCapture() {
    for (auto& v : values) v = 0;
    count.store(0, std::memory_order_release);
    noteStarted.store(0, std::memory_order_relaxed);
    waitForTrigger.store(0, std::memory_order_relaxed);
}

}  // namespace rdl
