/*
 * Feeds raw bytes to the module players and to the list-file code, and aborts at the first result
 * that breaks a stated rule. Module bytes go to the native engine first, and only when it refuses
 * them to the libopenmpt song; both then go through load, play, stop, scan and unload in that
 * order. One random generator, seeded from the input itself, makes every choice, so the same bytes
 * take the same choices again. The engine and the song are built once per process and shared by
 * all inputs, which is why a loaded module is unloaded at the end.
 */
#include "tests/fuzzers/fuzz_bodies.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/openmpt_song.h"
#include "engine/output_rules.h"
#include "engine/writers.h"
#include "playlist/list_file.h"
#include "playlist/playlist.h"

namespace rdl::fuzz {

namespace {

// A function and not an assert macro, so its argument is evaluated in every build. Callers rely on
// that: calls that do work, such as FillBuffer and SeekTo, stand inside the condition.
void Require(bool promise, const char* what) {
    if (!promise) {
        std::fprintf(stderr, "broken promise: %s\n", what);
        std::abort();
    }
}

// An unset or empty TMPDIR falls back to /tmp. The process id keeps parallel fuzzing processes
// apart: ".mod" in process 4711 gives /tmp/rondelay-fuzz-4711.mod. Within one process the name
// repeats for each suffix, so callers remove the file when done with it.
std::string TempPath(const char* suffix) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/rondelay-fuzz-" + std::to_string(::getpid()) +
           suffix;
}

// One engine for the whole run, as the player keeps one: its tables are built once.
Engine& TheEngine() {
    // The static local is initialised on the first call only. The object is held by pointer and
    // not deleted, so no destructor runs for it at exit.
    static Engine* engine = [] {
        auto* e = new Engine;
        e->EngineOpen(22050, 16, 2);
        e->SetDeviceRate(22050);
        return e;
    }();
    return *engine;
}

// The song of the other formats, kept as the engine is.
OpenMptSong& TheOtherSong() {
    static OpenMptSong* song = [] {
        auto* s = new OpenMptSong;
        s->EngineOpen(22050, 16, 2);
        s->SetDeviceRate(22050);
        return s;
    }();
    return *song;
}

// Bytes the engine refused, through libopenmpt's loader and the song around it: a load that
// fails names its reason; a song that loads plays two seconds with the settings the title chose,
// with cues and seeks, and scans its subsongs.
void OtherFormatInput(const uint8_t* data, size_t size, std::mt19937& random) {
    OpenMptSong& song = TheOtherSong();
    SoundSettings settings;
    settings.rate = 22050;
    // The draws span closed ranges: 5 + (0 to 95) gives 5 to 100 here, and 50 + (0 to 100) gives
    // 50 to 150 for speed and tempo. The order of the draws matters, since one more or one fewer
    // shifts every later choice for the same input.
    settings.quality = 5 + static_cast<int32_t>(random() % 96);
    settings.speed = 50 + static_cast<int32_t>(random() % 101);
    settings.tempo = 50 + static_cast<int32_t>(random() % 101);
    // Echo is on for about one input in three; those inputs use a second draw for the volume,
    // which may itself be 0.
    settings.echoVolume = static_cast<int32_t>(random() % 3 == 0 ? random() % 101 : 0);
    settings.echoDelay = static_cast<int32_t>(random() % 101);
    settings.nonlinear = random() % 4 == 0;
    settings.swap = random() % 2 == 0;
    settings.phase = static_cast<PhaseChoice>(random() % 3);
    settings.interpolation = static_cast<int32_t>(random() % 6);
    settings.separation = static_cast<int32_t>(random() % 101);
    song.ApplySettings(settings);
    if (!song.LoadModuleFromMemory(data, size)) {
        Require(!song.LoadError().empty(), "a failed load names its reason");
        Require(song.Status() != Ready && song.Status() != Playing, "a failed load leaves no song");
        return;
    }
    Require(song.Status() == Ready, "a loaded module is ready");
    // Runs past the count on purpose: with 31 samples it asks for 0 to 32, so the name lookup has
    // to cope with indexes just outside its range.
    for (int i = 0; i <= song.GetSampleCount() + 1; ++i) song.GetSampleName(i);
    // Every seventh channel below 80 is touched, so 0, 7 and so on up to 77, at most twelve calls;
    // a song of four channels gets only channel 0.
    for (int ch = 0; ch < song.GetChannelCount() && ch < 80; ch += 7) song.SetChannelMuted(ch, random() % 2 == 0);
    const int32_t pattern = song.PatternAt(0);
    // A negative pattern number or a pattern without rows has no first cell to ask for, so the
    // call is skipped.
    if (pattern >= 0 && song.PatternRowCount(pattern) > 0) song.CellText(pattern, 0, 0);
    OutputWriter writer;
    writer.SelectFormat(16, 2);
    writer.SetSampleRate(22050);
    std::vector<uint8_t> buffer(static_cast<size_t>(OutputWriter::BufferSizeFor(22050, 16, 2, 32)));
    // Kept at 1 or more because the seek target below is taken modulo 120 times this rate, and a
    // modulus of zero is undefined.
    const int32_t mixRate = std::max(song.MixRate(), 1);
    song.Play();
    // Counts output frames, at 4 bytes each for 16-bit stereo, up to 44100, which is two seconds
    // at 22050. A song that ends earlier leaves Playing and stops the loop.
    for (int32_t done = 0; done < 2 * 22050 && song.Status() == Playing;
         done += static_cast<int32_t>(buffer.size()) / 4) {
        Require(song.FillBuffer(writer, buffer.data(), buffer.data() + buffer.size()), "Render makes progress");
        if (random() % 24 == 0) song.Cue();
        if (random() % 48 == 0) song.Review();
        // Drawn on every pass, used or not. Targets count in mix-rate frames, not output frames,
        // and lie below two minutes.
        const int64_t target = static_cast<int64_t>(random() % (120 * static_cast<uint32_t>(mixRate)));
        if (random() % 24 == 0) song.RequestSeek(target);
        if (random() % 48 == 0) Require(song.SeekTo(target) >= -1, "a seek lands somewhere or nowhere");
    }
    song.Stop();
    // Ten minutes in mix-rate frames, widened to 64 bits before the multiplication; a mix rate of
    // 22050 gives 13230000.
    const int64_t limit = static_cast<int64_t>(mixRate) * 600;
    for (const Song::SubsongInfo& info : song.ScanSubsongs(limit)) {
        Require(info.frames >= 0 && info.frames <= limit, "the scan stays within its limit");
    }
    Require(song.Status() == Ready, "the scan leaves the song ready");
    song.UnloadModule();
}

// The title plays no part in the song, so its bytes choose the settings: the fuzzer reaches
// every mixing path by changing them, and the module itself stays as it is.
uint32_t TitleSeed(const uint8_t* data, size_t size) {
    // The FNV-1a hash: xor one byte in, then multiply, with the 32-bit unsigned product wrapping
    // by definition. It reads at most 20 bytes and stops at the end of a shorter input, so an
    // empty input returns the starting value without touching data.
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < 20 && i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

}  // namespace

void ModuleInput(const uint8_t* data, size_t size) {
    Engine& engine = TheEngine();
    std::mt19937 random(TitleSeed(data, size));
    const int32_t rate = 22050;
    // The mix rate comes first because the reference rate, the seek targets and the scan limit are
    // all worked out from it.
    const int32_t mixRate = MixRateForQuality(5 + static_cast<int32_t>(random() % 96), rate);
    engine.SetMixRate(mixRate);
    engine.SetReferenceRate(ReferenceRateForSpeed(50 + static_cast<int32_t>(random() % 101), mixRate));
    engine.SetTempoPercent(50 + static_cast<int32_t>(random() % 101));
    engine.SetEchoVolume(static_cast<int32_t>(random() % 3 == 0 ? random() % 101 : 0));
    engine.SetEchoDelay(static_cast<int32_t>(random() % 101));
    engine.SetNonlinear(random() % 4 == 0);
    engine.SetSwapChannels(random() % 2 == 0);
    engine.SetNtsc(random() % 2 == 0);
    engine.SetPhasedAudio(static_cast<int32_t>(random() % 2), random() % 3 == 0);
    for (int ch = 0; ch < kMaxChannels; ++ch) engine.SetChannelPan(ch, static_cast<int32_t>(random() % 5));

    bool loaded = false;
    // About one input in sixteen takes the slower way through a real file, so LoadModule is
    // exercised as well as the memory loader.
    if (random() % 16 == 0) {
        const std::string path = TempPath(".mod");
        if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(data, 1, size, file);
            std::fclose(file);
        }
        loaded = engine.LoadModule(path);
        std::remove(path.c_str());
    } else {
        loaded = engine.LoadModuleFromMemory(data, size);
    }
    if (!loaded) {
        Require(!engine.LoadError().empty(), "a failed load names its reason");
        Require(engine.Status() != Ready && engine.Status() != Playing, "a failed load leaves no song");
        // The same generator is passed on by reference, so the other song's settings continue the
        // sequence where the engine's setup left it.
        OtherFormatInput(data, size, random);
        return;
    }
    Require(engine.Status() == Ready, "a loaded module is ready");
    Require(engine.LoadError().empty(), "a good load has no reason");
    Require(engine.GetChannelCount() >= 4 && engine.GetChannelCount() <= 8, "4 to 8 channels");
    // The names, the title and the description are thrown away; the calls are made so that reading
    // them from a damaged module gets exercised.
    for (int i = 0; i < kSampleEntries; ++i) engine.GetSampleName(i);
    engine.GetModuleTitle();
    engine.ModuleDescription();

    const RenderPath path = random() % 8 == 0 ? RenderPath::Reference : RenderPath::Fast;
    OutputWriter writer;
    // Pairs of bits per sample and channel count, matching the order of SelectFormat's arguments.
    static const int32_t kFormats[4][2] = {{16, 2}, {8, 2}, {16, 1}, {8, 1}};
    const auto& format = kFormats[random() % 4];
    writer.SelectFormat(format[0], format[1]);
    writer.SetSampleRate(rate);
    std::vector<uint8_t> buffer(static_cast<size_t>(OutputWriter::BufferSizeFor(rate, format[0], format[1], 32)));
    // Bytes per output frame: 16 / 8 * 2 = 4 for 16-bit stereo, 8 / 8 * 1 = 1 for 8-bit mono. The
    // loop below divides by it to turn buffer bytes into frames.
    const int32_t frameBytes = format[0] / 8 * format[1];
    engine.Play();
    for (int32_t done = 0; done < 2 * rate && engine.Status() == Playing;
         done += static_cast<int32_t>(buffer.size()) / frameBytes) {
        Require(engine.FillBuffer(writer, buffer.data(), buffer.data() + buffer.size(), path), "Render makes progress");
        if (random() % 24 == 0) engine.Cue();
        if (random() % 48 == 0) engine.Review();
        // Seeks within the first two minutes, made by the next buffer or at once.
        const int64_t target = static_cast<int64_t>(random() % (120 * static_cast<uint32_t>(mixRate)));
        if (random() % 24 == 0) engine.RequestSeek(target);
        if (random() % 48 == 0) Require(engine.SeekTo(target) >= -1, "a seek lands somewhere or nowhere");
        // Steps of any size, as another program may ask (the sum saturates), then back in reach.
        if (random() % 64 == 0) {
            static constexpr int64_t kHuge[] = {INT64_MIN, INT64_MAX, int64_t{1} << 62, -(int64_t{1} << 62)};
            engine.RequestSeekBy(kHuge[random() % 4]);
            // Holds for the negative steps too: even INT64_MIN must leave a request of 0 or more.
            Require(engine.SeekRequest() >= 0, "a step lands at or after the start");
            engine.RequestSeek(target);
        }
    }
    engine.Stop();
    const int64_t limit = static_cast<int64_t>(mixRate) * 600;
    const int64_t frames = engine.ScanSongFrames(limit);
    Require(frames >= 0 && frames <= limit, "the scan stays within its limit");
    Require(engine.Status() == Ready, "the scan leaves the song ready");
    engine.UnloadModule();
}

void ListFileInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> whole = SplitListLines(bytes);

    // The same bytes in pieces of sizes taken from the bytes themselves.
    std::vector<std::string> pieces;
    // The callback adds each finished line to pieces by reference, so pieces has to outlive the
    // splitter's last call.
    ListLineSplitter splitter([&pieces](const std::string& line) { pieces.push_back(line); });
    size_t at = 0;
    while (at < size) {
        // The piece is 1 to 97 bytes long and never 0, so the loop always advances: a space (32)
        // gives 33 bytes, an 'a' (97) gives 1. The minimum cuts the last piece at the end of the
        // input.
        const size_t piece = std::min<size_t>(size - at, 1 + data[at] % 97);
        if (!splitter.Feed(bytes.substr(at, piece))) break;
        at += piece;
    }
    // Must come before the comparison: a last line without a line end is complete only once the
    // splitter learns that no more bytes follow.
    splitter.Finish();
    Require(pieces == whole, "pieces split as the whole does");

    PlayList list;
    std::vector<std::string> names;
    for (const std::string& line : whole) {
        // The cast matters for bytes from 0x80 up, which a signed char would make negative and so
        // fail the test.
        Require(!line.empty() && static_cast<unsigned char>(line[0]) > 0x20, "a line starts after the blanks");
        Require(line.size() <= kMaxListLine, "a line is cut at the longest path");
        Require(line.find_first_of(std::string("\r\n\x1a", 3)) == std::string::npos, "a line holds no line end");
        const std::string name = MakeAbsoluteName(line);
        Require(!name.empty() && name[0] == '/', "a name is absolute");
        Require(MakeAbsoluteName(name) == name, "the name form is stable");
        Require(name.find("//") == std::string::npos, "no doubled slashes");
        Require(name.find("/./") == std::string::npos && name.find("/../") == std::string::npos,
                "no . or .. components");
        list.AddFile(line);
        // Checks both directions. A line within the limit can still grow past it when the current
        // directory is put in front, and such a name must not be in the list.
        Require((list.FindEntry(line) != nullptr) == (name.size() <= kMaxListLine),
                "an added name is found unless it is longer than any path");
    }
    for (const PlayListEntry* entry = list.Head(); entry; entry = entry->next) names.push_back(entry->name);
    // Compared with the list's own count and not with the number of lines, because lines that name
    // the same file share one entry.
    Require(static_cast<int32_t>(names.size()) == list.EntryCount(), "the count matches the entries");
    // Can be exact because each entry starts with '/', holds no line end and fits the line limit,
    // so the splitter has nothing to trim or cut.
    const std::vector<std::string> reread = SplitListLines(FormatListFile(names));
    Require(reread == names, "a saved list reads back as it was");

    // Now and then through a real file, as the player reads one.
    if (size > 0 && data[0] % 32 == 0) {
        // Reached when the first byte is a multiple of 32, which is 8 of its 256 values. The
        // choice depends on the input alone, so a replay goes the same way.
        const std::string path = TempPath(".lst");
        if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(data, 1, size, file);
            std::fclose(file);
        }
        std::vector<std::string> read;
        const ListReadResult result = ReadListFile(path, [&read](const std::string& line) { read.push_back(line); });
        Require(result.opened, "a regular file opens");
        Require(read == whole, "the file reads as the bytes split");
        std::remove(path.c_str());
    }
}

}  // namespace rdl::fuzz
