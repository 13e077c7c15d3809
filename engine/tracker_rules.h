// Which tracker a MOD was made with, and how its ticks are counted: the rule sets accurate
// playback reads the same effect letters by, as data, and the guesses made from the file.
#pragma once

#include <cstdint>

namespace rdl {

struct ModuleData;

// The families of trackers whose MODs read the same letters differently.
enum class TrackerFamily : int32_t {
    Amiga = 0,  // the 31-sample Amiga tracker of the "M.K." tag: the replay rules
    Early = 1,  // the earliest 15-sample Amiga tracker: no tempo command, every Fxx is a speed
    Pc = 2,     // the PC trackers of 6/8-channel MODs and of "M.K." MODs past the three octaves
};
// The user's choice: Auto takes the family guessed from the file.
enum class TrackerChoice : int32_t { Auto = -1, Amiga = 0, Early = 1, Pc = 2 };

enum class TickTiming : int32_t {
    Timer = 0,   // the timer: a tick lasts 2.5 / tempo seconds
    VBlank = 1,  // the screen refresh: 50 ticks a second (PAL), no tempo
};
enum class TimingChoice : int32_t { Auto = -1, Timer = 0, VBlank = 1 };

// The switches that tell one family's reading from another's.
struct TrackerRules {
    bool periodLimits;    // slides and the portamento's target stay within 113..856
    bool wideNotes;       // notes outside C-1..B-3 keep their octave (else the table's ends)
    bool tempoCommand;    // F20..FFF set the tempo (else every Fxx is a speed)
    bool stopOnF00;       // F00 stops the song (else it is ignored)
    bool tempoOnTick1;    // a new tempo counts from its row's tick 1 (else at once)
    bool sampleSwap;      // a sample number without a note queues the sample (else volume, finetune)
    bool arpeggioRunsOn;  // the arpeggio reads past B-3 without a bounds check (else stops at B-3)
    bool storedStart;     // 9xx adds to a stored start later bare notes use (else that note only)
    bool breakSkip;       // a Dxx on an EEx row skips the break's target row
};

const TrackerRules& RulesOf(TrackerFamily family);

// The family the file's signs point to: no tag (15 samples), more than 4 channels, or a note
// outside the Amiga tracker's three octaves.
TrackerFamily DetectTracker(const ModuleData& module);
// The timing the peers would guess: the screen refresh for the 15-sample tracker (its player
// ticked with the screen), the timer otherwise.
TickTiming DetectTiming(const ModuleData& module, TrackerFamily family);

TrackerFamily Resolve(TrackerChoice choice, TrackerFamily detected);
TickTiming Resolve(TimingChoice choice, TickTiming detected);

// Names as the renderer's options and the info lines spell them: "amiga", "early", "pc";
// "timer", "vblank"; "auto" for the choices' Auto. A name not known gives false.
const char* NameOf(TrackerFamily family);
const char* NameOf(TickTiming timing);
bool TrackerChoiceOfName(const char* name, TrackerChoice& choice);
bool TimingChoiceOfName(const char* name, TimingChoice& choice);
// One line for a person: "Amiga tracker (31 samples, 4 channels)", "screen refresh (50 Hz)".
const char* DescriptionOf(TrackerFamily family);
const char* DescriptionOf(TickTiming timing);

}  // namespace rdl
