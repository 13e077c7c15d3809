// The MOD loader and the module queries. The part of the file that the header addresses stays in
// memory as the module image; titles, names, cells and sample bytes are used in place.
#include <cstring>
#include <new>

#include "engine/engine.h"
#include "engine/module_file.h"
#include "engine/module_source.h"
#include "engine/subsong_name.h"

namespace rdl {

namespace {

// Module numbers are big-endian. The header counts sample lengths and loops in two-byte units, so
// callers double the result, up to 131070 bytes.
int32_t Word(const uint8_t* p) {
    return (p[0] << 8) | p[1];
}

// A header field that is filled to its full width has no terminator: a 22-character sample name
// runs straight into the length bytes. The scan therefore stops at `size` as well as at a zero.
std::string FieldText(const char* field, size_t size) {
    if (field == nullptr) {
        return {};
    }
    size_t n = 0;
    while (n < size && field[n] != '\0') {
        ++n;
    }
    return std::string(field, n);
}

}  // namespace

// Takes only the description's own mutex, so it works with or without m_mutex held; where both are
// held, m_mutex comes first. Text past 20 bytes is cut, leaving room for the terminator.
void Engine::SetDescriptionLocked(const std::string& text) {
    std::lock_guard lock(m_descriptionMutex);
    const size_t n = std::min<size_t>(text.size(), 20);
    std::memcpy(m_description, text.data(), n);
    m_description[n] = '\0';
}

void Engine::SetModuleDescription(const std::string& text) {
    SetDescriptionLocked(text);
}

std::string Engine::ModuleDescription() const {
    std::lock_guard lock(m_descriptionMutex);
    return std::string(m_description);
}

void Engine::SetLoadError(const std::string& reason) {
    std::lock_guard lock(m_descriptionMutex);
    m_loadError = reason;
}

std::string Engine::LoadError() const {
    std::lock_guard lock(m_descriptionMutex);
    return m_loadError;
}

bool Engine::LoadModule(const std::string& path) {
    {
        std::lock_guard lock(m_mutex);
        UnloadLocked();
        // Must follow UnloadLocked, which stores Idle when it drops an image. LoadImage later
        // accepts the module only if the status is still Loading.
        m_status.store(Loading, std::memory_order_release);
        SetDescriptionLocked("");
        SetLoadError("");
    }
    // The file is read without the lock: the renderer stays silent while the status is Loading
    // and no image exists, and a slow disk never holds up a buffer.
    ModuleBytes file;
    std::string reason;
    int32_t status = ReadModuleSource(path, file, reason);
    // "game.mod#2" is the second song of game.mod, unless a file is named so itself.
    const SubsongName named = SplitSubsongName(path);
    int32_t song = 1;
    // The literal path has been tried and failed by now. If the base file fails too, its reason
    // replaces the first one.
    if (status != Ready && named.number > 0) {
        std::string baseReason;
        file = ModuleBytes{};
        status = ReadModuleSource(named.path, file, baseReason);
        reason = status == Ready ? std::string() : baseReason;
        song = named.number;
    }
    if (status != Ready) {
        // The reason is stored before the status, so whoever sees the failure status finds the
        // reason already there.
        SetLoadError(reason);
        m_status.store(status, std::memory_order_release);
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        if (!LoadImage(std::move(file.bytes), static_cast<int32_t>(file.size), file.fileSize)) return false;
    }
    // Song numbers in names count from 1, while SelectSubsong takes an index from 0. UnloadModule
    // locks m_mutex itself, so this stands outside the block above.
    if (song > 1 && !SelectSubsong(song - 1)) {
        UnloadModule();
        SetLoadError("the module has no song " + std::to_string(song));
        return false;
    }
    return true;
}

bool Engine::LoadModuleFromMemory(const uint8_t* bytes, size_t size) {
    std::lock_guard lock(m_mutex);
    UnloadLocked();
    m_status.store(Loading, std::memory_order_release);
    SetDescriptionLocked("");
    SetLoadError("");
    if (bytes == nullptr || size < kMinModuleFileSize) {
        SetLoadError("file too small for a MOD module");
        m_status.store(FileError, std::memory_order_release);
        return false;
    }
    // The extent never exceeds `size`, so the copy stays within the caller's bytes. With 128
    // patterns of 8 channels and 31 full samples it is about 4.3 million bytes, well within
    // int32_t.
    const size_t extent = ModuleExtent(bytes, size);
    std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[extent]);
    if (!image) {
        SetLoadError("out of memory");
        m_status.store(NoMemory, std::memory_order_release);
        return false;
    }
    std::memcpy(image.get(), bytes, extent);
    return LoadImage(std::move(image), static_cast<int32_t>(extent), static_cast<int64_t>(size));
}

// Builds the model over a filled image (the mutex is held, the status is Loading).
bool Engine::LoadImage(std::unique_ptr<uint8_t[]> image, int32_t size, int64_t fileSize) {
    // This also guarantees the header reads below: at least 600 bytes without a tag, and a tag is
    // only recognised from 1084 bytes up.
    const std::string refusal = CheckModuleBytes(image.get(), static_cast<size_t>(size));
    if (!refusal.empty()) {
        SetLoadError(refusal);
        m_status.store(BadModule, std::memory_order_release);
        return false;
    }
    ModuleData& m = m_module;
    m.image = std::move(image);
    // This is the size of the image kept in memory, the bound for every offset below. The size of
    // the whole file serves only the description.
    m.fileSize = size;
    uint8_t* img = m.image.get();

    // Rounded to the nearest kB: 100000 bytes give 100512 / 1024 = 98.
    std::string description = std::to_string((fileSize + 512) / 1024) + "kB MOD ";
    const int32_t tagChannels = ModuleTagChannels(img, static_cast<size_t>(size));
    const int32_t sampleCount = tagChannels > 0 ? 31 : 15;
    m.channelCount = tagChannels > 0 ? tagChannels : 4;
    description += tagChannels > 0 ? std::string(reinterpret_cast<const char*>(img) + 1080, 4) : "Orig";
    SetDescriptionLocked(description);
    // 64 rows of 4-byte cells per channel: 1024 bytes for 4 channels, 2048 for 8.
    m.patternSize = m.channelCount * 256;
    for (auto& s : m.samples) {
        s.Clear();
    }

    for (int i = 1; i <= sampleCount; ++i) {
        // The 30-byte headers follow the 20-byte title. Samples are numbered from 1, so entry 0
        // has no header.
        const uint8_t* h = img + 20 + 30 * (i - 1);
        SampleInfo& s = m.samples[i];
        s.name = reinterpret_cast<const char*>(h);
        s.length = Word(h + 22) * 2;
        s.finetune = h[24] & 0x0F;
        s.volume = h[25];
        s.loopStart = Word(h + 26) * 2;
        s.loopLength = Word(h + 28) * 2;
        // Such a sample stays without data and takes no bytes in the file. AddressedBytes skips
        // the same lengths; if the two differed, the image could end before its last sample.
        if (s.length <= 2) {
            s.length = s.volume = s.loopStart = s.loopLength = 0;
            continue;
        }
        if (s.volume > 64) {
            s.volume = 64;
        }
        // A loop is cut at the sample's end: length 1000 with a loop of 400 from 800 leaves 200. A
        // start at or past the end gives zero or less, which the next test turns into no loop.
        if (s.loopStart + s.loopLength > s.length) {
            s.loopLength = s.length - s.loopStart;
        }
        if (s.loopLength < 4) {
            s.loopStart = s.loopLength = 0;
        }
        // Present for now; data is set below. A loop start past the length leaves no loop.
        s.data = reinterpret_cast<const int8_t*>(img);
    }

    const uint8_t* afterHeaders = img + 20 + 30 * sampleCount;
    int32_t songLength = afterHeaders[0];
    // The order list has 128 entries: longer songs play those 128.
    if (songLength > kOrderEntries) {
        songLength = kOrderEntries;
    }
    m.songLength = songLength;
    const uint8_t* order = afterHeaders + 2;
    // All 128 entries count, even those past the song length, because the sample bytes begin after
    // the highest pattern named anywhere in the list. An unused entry of 40 still makes 41
    // patterns.
    int32_t highest = 0;
    for (int i = 0; i < kOrderEntries; ++i) {
        uint8_t v = order[i];
        if (v >= 128) {
            v = 0;
        }
        m.order[i] = v;
        highest = std::max<int32_t>(highest, v);
    }
    m.patternCount = highest + 1;

    if (m.songLength == 0) {
        SetLoadError("no song (song length 0)");
        m_status.store(BadModule, std::memory_order_release);
    } else {
        // With 31 samples the order list is at 952, so patterns start at 952 + 128 + 4 = 1084,
        // past the tag. With 15 it is at 472 and they start at 600.
        const int64_t start = (order - img) + kOrderEntries + (sampleCount == 31 ? 4 : 0);
        m.patternsAvailable = 0;
        for (int j = 0; j < m.patternCount; ++j) {
            const int64_t at = start + static_cast<int64_t>(j) * m.patternSize;
            // A pattern that lies (partly) beyond the end of the file plays as empty cells.
            if (at + m.patternSize <= size) {
                m.patterns[j] = img + at;
                m.patternsAvailable = j + 1;
            }
        }
        // Counts every pattern, including those cut off by the end of the file.
        int64_t offset = start + static_cast<int64_t>(m.patternCount) * m.patternSize;
        for (int i = 1; i < kSampleEntries; ++i) {
            SampleInfo& s = m.samples[i];
            if (s.data == nullptr) {
                continue;
            }
            const bool loops = s.loopLength > 0;
            int32_t length = s.length;
            int64_t end = offset + length;
            if (end > size) {
                // With 100000 bytes in the image, a sample of 20000 at 90000 ends at 110000 and
                // keeps 10000. One that starts past the end keeps 0.
                length = static_cast<int32_t>(std::max<int64_t>(0, length - (end - size)));
            }
            // Cut at the end of the file; a sample that starts beyond it keeps no bytes at all.
            s.data = offset < size ? reinterpret_cast<const int8_t*>(img + offset)
                                   : reinterpret_cast<const int8_t*>(img + size);
            // Advances by the header's length, before the cut length is stored, so the next
            // sample's place does not depend on the cut.
            offset += s.length;
            s.length = length;
            if (loops) {
                const int32_t loopEnd = s.loopStart + s.loopLength;
                // A looping sample ends at its loop end, so the bytes behind the loop are dropped.
                // If the file's end cut into the loop, the loop shrinks instead: 3000 from 4000 in
                // a sample cut to 5000 becomes 1000. Under 4 bytes, or cut before its start, the
                // loop goes and the sample plays once.
                if (loopEnd < s.length) {
                    s.length = loopEnd;
                } else if (loopEnd > s.length) {
                    s.loopLength = s.length - s.loopStart;
                }
                if (s.loopLength < 4) {
                    s.loopStart = s.loopLength = 0;
                } else {
                    s.loopData = s.data + s.loopStart;
                }
            }
        }
    }

    int32_t present = 0;
    for (int i = 1; i < kSampleEntries; ++i) {
        present += m.samples[i].data != nullptr ? 1 : 0;
    }
    m_sampleCount.store(present, std::memory_order_relaxed);

    // Still Loading means the song length was accepted above. Ready is stored last, with release
    // order, so a thread that acquires it sees the finished model.
    if (m_status.load(std::memory_order_relaxed) == Loading) {
        const TrackerFamily family = DetectTracker(m);
        m_detectedTracker.store(static_cast<int32_t>(family), std::memory_order_relaxed);
        m_detectedTiming.store(static_cast<int32_t>(DetectTiming(m, family)), std::memory_order_relaxed);
        KeepSongStart();
        m_status.store(Ready, std::memory_order_release);
        return true;
    }
    // The image already belongs to the model here, so turning the module down has to release it
    // again.
    UnloadLocked();
    return false;
}

void Engine::UnloadModule() {
    std::lock_guard lock(m_mutex);
    UnloadLocked();
}

// The mutex is held: no buffer is being mixed, so the image can go at once.
void Engine::UnloadLocked() {
    SetDescriptionLocked("");
    ForgetSubsongs();
    // Tested before the model is cleared. Without an image the status is left alone, so the error
    // of a refused load survives a later unload.
    if (m_module.image) {
        m_status.store(Idle, std::memory_order_release);
    }
    // Names, patterns and sample data point into the image, so the model is cleared as a whole,
    // and the playing state is reset with it under the same lock.
    m_module.Clear();
    m_player.Clear();
    m_channelMutes.store(0, std::memory_order_relaxed);
    for (auto& ch : m_channels) {
        ch = ChannelState{};
    }
    for (auto& v : m_voices) {
        v = Voice{};
    }
    for (auto& sc : m_scopes) {
        sc.ClearCapture();
    }
    m_sampleCount.store(0, std::memory_order_relaxed);
    ResetSong();
}

std::string Engine::GetModuleTitle() const {
    std::lock_guard lock(m_mutex);
    if (!m_module.image) {
        return {};
    }
    // The text is copied while the lock is held, so the result stays valid after the module is
    // unloaded.
    return FieldText(reinterpret_cast<const char*>(m_module.image.get()), 20);
}

std::string Engine::GetSampleName(int i) const {
    std::lock_guard lock(m_mutex);
    if (!m_module.image || i < 0 || i >= kSampleEntries) {
        return {};
    }
    return FieldText(m_module.samples[i].name, 22);
}

int32_t Engine::GetChannelCount() const {
    std::lock_guard lock(m_mutex);
    return m_module.channelCount;
}

int32_t Engine::GetPatternCount() const {
    std::lock_guard lock(m_mutex);
    return m_module.patternCount;
}

int32_t Engine::GetSampleCount() const {
    // The count is kept in an atomic of its own, so this query never waits for m_mutex.
    return m_sampleCount.load(std::memory_order_relaxed);
}

bool Engine::IsPlaying() const {
    std::lock_guard lock(m_mutex);
    return m_status.load(std::memory_order_acquire) == Playing && m_module.image != nullptr;
}

bool Engine::SampleIsSounding(int i) const {
    std::lock_guard lock(m_mutex);
    if (!m_module.image || i < 0 || i >= kSampleEntries) {
        return false;
    }
    return (m_module.samples[i].flags.load(std::memory_order_relaxed) & kSampleSoundingMask) != 0;
}

bool Engine::SampleIsAudible(int i) const {
    std::lock_guard lock(m_mutex);
    if (i < 0 || i >= kSampleEntries) {
        return false;
    }
    const SampleInfo& s = m_module.samples[i];
    // Tells whether the sample is present and unmuted, not whether it is playing now;
    // SampleIsSounding answers that.
    return s.data != nullptr && (s.flags.load(std::memory_order_relaxed) & kSampleMuted) == 0;
}

bool Engine::SampleHasData(int i) const {
    std::lock_guard lock(m_mutex);
    return i >= 0 && i < kSampleEntries && m_module.samples[i].data != nullptr;
}

void Engine::ToggleSampleMute(int i) {
    if (i < 0 || i >= kSampleEntries) {
        return;
    }
    // Flips only the mute bit in one atomic step and without the mutex, so a simultaneous change
    // to the sounding bits in the same flags is not lost.
    m_module.samples[i].flags.fetch_xor(kSampleMuted, std::memory_order_relaxed);
}

}  // namespace rdl
