/*
 * Plays modules through libopenmpt. A load unpacks or reads the file, creates the library's module
 * and copies out its title, names and counts; FillBuffer then pulls sound in spans, runs it
 * through the post-mix and hands it to the writer. Library calls on the module happen under
 * m_mutex, and methods ending in Locked expect the caller to hold it. Position, levels, status and
 * seek requests are atomics, so they can be read or posted without waiting for a buffer to be
 * filled. Moves within the song end in AfterMoveLocked, which drops sound read ahead and refreshes
 * the position shown.
 */
#include "engine/openmpt_song.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/interpolation.h"
#include "engine/module_file.h"
#include "engine/openmpt_library.h"
#include "engine/output_rules.h"
#include "engine/packed.h"
#include "engine/writers.h"

namespace rdl {
namespace {

// The largest file handed to the library: modules with many long samples run to tens of MiB.
constexpr size_t kMaxLibraryModuleBytes = size_t{128} << 20;
constexpr int32_t kSpan = 1024;  // frames read from the library at once (m_held holds one read)
// Counted in bytes, as substr does.
constexpr int kDescriptionLength = 20;

// The whole of a plain file, opened without blocking and only when it is a regular file.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& reason) {
    // c_str() ends at the first zero byte, so a name holding one would open a different file:
    // "a.xm", a zero and ".txt" would open "a.xm".
    if (path.empty() || path.find('\0') != std::string::npos) {
        reason = "no such file or directory";
        return false;
    }
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info {};
    // The || stops at the call that failed, so errno still belongs to it when the reason is made.
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = "not a regular file";
        return false;
    }
    // The cast turns a negative size into a huge one, which this check refuses as well. The limit
    // is 134217728 bytes, and a file of just that size still passes.
    if (static_cast<uint64_t>(info.st_size) > kMaxLibraryModuleBytes) {
        reason = "file too large for a module";
        return false;
    }
    out.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::read(file.Get(), out.data() + done, out.size() - done);
        // A signal that interrupts the read before any byte came is no failure; the read is simply
        // repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    out.resize(done);  // a file that shrank while it was read is what was read
    return true;
}

// Taps per interpolation choice; the Amiga choices (4 A500, 5 A1200) are libopenmpt's own
// Amiga resampler.
int32_t FilterLength(int32_t interpolation) {
    switch (interpolation) {
        case InterpLinear:
            return 2;
        case InterpCubic:
            return 4;
        case InterpSinc:
            return 8;
        default:
            return 1;
    }
}

// Copies a string the library allocated and gives the original back to it. Text from the library's
// string calls should pass through here, or it leaks; null becomes an empty string.
std::string TakeString(const OpenMptLibrary& lib, const char* text) {
    if (text == nullptr) return {};
    std::string s(text);
    lib.freeString(text);
    return s;
}

}  // namespace

OpenMptSong::OpenMptSong() {
    // The pan codes live in m_scopes and are what Settings and MuteChannelLocked read; the letters
    // in m_settings are set to match.
    for (int c = 0; c < kMaxChannels; ++c) m_scopes[c].panCode.store(DefaultPanCode(c), std::memory_order_relaxed);
    m_settings.pan = kDefaultPanLetters;
}

OpenMptSong::~OpenMptSong() {
    std::lock_guard lock(m_mutex);
    UnloadLocked();
}

void OpenMptSong::SetDeviceStarter(DeviceStarter starter) {
    m_deviceStarter = std::move(starter);
}
void OpenMptSong::SetDeviceStopper(DeviceStopper stopper) {
    m_deviceStopper = std::move(stopper);
}

// Returns false and stays closed when the starter refuses. Without a starter the song opens with
// no device, and the caller can drive FillBuffer itself.
bool OpenMptSong::EngineOpen(int32_t rate, int32_t bits, int32_t channels) {
    if (IsOpen()) EngineClose();
    if (m_deviceStarter && !m_deviceStarter(rate, bits, channels)) return false;
    // A device rate above zero stands, for instance one given through SetDeviceRate while the
    // starter ran; the requested rate is only the fallback. The mix rate follows the same rule.
    if (m_deviceRate.load(std::memory_order_relaxed) <= 0) SetDeviceRate(rate);
    if (MixRate() <= 0) m_mixRate.store(rate, std::memory_order_relaxed);
    m_open.store(true, std::memory_order_release);
    return true;
}

void OpenMptSong::EngineClose() {
    if (!IsOpen()) return;
    // The flag falls before the device is stopped, so IsOpen already says closed while the stopper
    // runs.
    m_open.store(false, std::memory_order_release);
    if (m_deviceStopper) m_deviceStopper();
}

void OpenMptSong::SetDeviceRate(int32_t rate) {
    m_deviceRate.store(rate, std::memory_order_relaxed);
    // The echo's delay is counted in device frames.
    m_postMix.SetEchoDelay(m_postMix.EchoDelaySetting(), rate);
}

// Takes over a whole set of settings while a song may be playing. The mutex keeps FillBuffer out,
// so a buffer is never made from half old and half new values. Post-mix parts are touched only
// where a value differs.
void OpenMptSong::ApplySettings(const SoundSettings& s) {
    std::lock_guard lock(m_mutex);
    const int32_t mixRate = MixRateForQuality(s.quality, s.rate);
    const bool rateChanged = mixRate != MixRate();
    if (rateChanged) {
        // The frame counter follows the rate, as the time shown does.
        const int32_t old = MixRate();
        // Keeps the same moment in the song: 441000 frames at 44100 Hz are 10 seconds and become
        // 480000 at 48000 Hz. It must run before m_mixRate is replaced.
        if (old > 0) m_songFrame.store(SongFrame() * mixRate / old, std::memory_order_relaxed);
        m_mixRate.store(mixRate, std::memory_order_relaxed);
    }
    if (s.echoVolume != m_postMix.EchoVolumeSetting()) m_postMix.SetEchoVolume(s.echoVolume);
    if (s.echoDelay != m_postMix.EchoDelaySetting())
        m_postMix.SetEchoDelay(s.echoDelay, m_deviceRate.load(std::memory_order_relaxed));
    const bool phased = s.phase != PhaseChoice::Off;
    const int32_t phaseMode = s.phase == PhaseChoice::Speakers ? 1 : 0;
    // The phase effect is set up again when it is switched on or off, and, while it is on, when
    // its mode or the mix rate changes, since SetPhase is given that rate.
    if (phased != m_postMix.phase.enabled.load(std::memory_order_relaxed) ||
        (phased && phaseMode != m_postMix.phase.mode.load(std::memory_order_relaxed)) || (phased && rateChanged))
        m_postMix.SetPhase(phaseMode, phased, mixRate);
    if (s.nonlinear) m_postMix.UseNonlinearTables();
    m_nonlinear.store(s.nonlinear, std::memory_order_relaxed);
    m_swap.store(s.swap, std::memory_order_relaxed);
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        const auto index = static_cast<size_t>(ch);
        // A pan string shorter than the channel count mutes the channels it does not reach: with
        // "LR", channels 2 and up get PanMute.
        const int32_t code = index < s.pan.size() ? PanCodeOfLetter(s.pan[index]) : PanMute;
        m_scopes[ch].panCode.store(code, std::memory_order_relaxed);
    }
    // The muted-sample list belongs to the loaded module, so it survives the copy of the new
    // settings.
    const std::vector<int32_t> muted = m_settings.mutedSamples;
    m_settings = s;
    m_settings.mutedSamples = muted;
    ApplyRenderParamsLocked();
    // The pan codes may have gained or lost a Mute, which the library learns only through this
    // call.
    for (int ch = 0; ch < m_channels; ++ch) MuteChannelLocked(ch);
}

SoundSettings OpenMptSong::Settings() const {
    std::lock_guard lock(m_mutex);
    SoundSettings s;
    s.tempo = m_settings.tempo;
    s.echoVolume = m_postMix.EchoVolumeSetting();
    s.echoDelay = m_postMix.EchoDelaySetting();
    s.phase = m_settings.phase;
    s.nonlinear = m_settings.nonlinear;
    s.swap = m_settings.swap;
    s.ntsc = m_settings.ntsc;
    s.pan.clear();
    // Read from m_scopes and not from m_settings.pan, because SetChannelPan changes only the
    // former.
    for (int ch = 0; ch < kMaxChannels; ++ch) s.pan += PanLetterOfCode(m_scopes[ch].panCode.load());
    s.accurate = m_settings.accurate;
    s.interpolation = m_settings.interpolation;
    s.separation = m_settings.separation;
    return s;
}

// Passes the stored settings to the library. Without a module it does nothing;
// LoadModuleFromMemory calls it again, so settings made before a load still take effect.
void OpenMptSong::ApplyRenderParamsLocked() {
    if (m_module == nullptr) return;
    const SoundSettings& s = m_settings;
    m_lib->setRenderParam(m_module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, FilterLength(s.interpolation));
    m_lib->setRenderParam(m_module, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT, std::clamp(s.separation, 0, 200));
    const bool amiga = s.interpolation == 4 || s.interpolation == 5;
    // Set on every call, also to 0, so that leaving an Amiga choice switches the emulation off
    // again.
    m_lib->ctlSetBoolean(m_module, "render.resampler.emulate_amiga", amiga ? 1 : 0);
    if (amiga)
        m_lib->ctlSetText(m_module, "render.resampler.emulate_amiga_type", s.interpolation == 4 ? "a500" : "a1200");
    // Speed moves pitch and pace together (100 / (200 - speed), as the MOD engine's reference
    // rate does); Tempo the pace alone.
    const double speed = 100.0 / std::max(200 - std::clamp(s.speed, 50, 150), 1);
    const double tempo = std::clamp(s.tempo, 50, 150) / 100.0;
    // The pace takes both factors: speed 150 with tempo 50 gives 2.0 * 0.5 = 1.0, so the song
    // keeps its length while its pitch factor is 2.0.
    m_lib->ctlSetFloatingPoint(m_module, "play.tempo_factor", speed * tempo);
    m_lib->ctlSetFloatingPoint(m_module, "play.pitch_factor", speed);
}

// Texts have their own mutex, so reading them does not wait for FillBuffer. A load takes it while
// holding m_mutex; taking the two in the opposite order elsewhere could deadlock.
void OpenMptSong::SetLoadError(const std::string& reason) {
    std::lock_guard lock(m_textMutex);
    m_loadError = reason;
}

std::string OpenMptSong::LoadError() const {
    std::lock_guard lock(m_textMutex);
    return m_loadError;
}

// The old module goes first, so a failed load leaves nothing playable. Both buffers are locals
// that live until LoadModuleFromMemory returns, since bytes points into one of them.
bool OpenMptSong::LoadModule(const std::string& path) {
    UnloadModule();
    std::string reason;
    UnpackedModule unpacked;
    std::vector<uint8_t> plain;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    switch (UnpackModule(path, unpacked, reason)) {
        case UnpackResult::NotPacked:
            if (!ReadWholeFile(path, plain, reason)) {
                SetLoadError(reason);
                m_status.store(FileError, std::memory_order_release);
                return false;
            }
            bytes = plain.data();
            size = plain.size();
            break;
        case UnpackResult::Failed:
            SetLoadError(reason);
            // The status is chosen by the exact text of the reason; rewording it in the unpacker
            // would turn NoMemory into BadModule here.
            m_status.store(reason == "out of memory" ? NoMemory : BadModule, std::memory_order_release);
            return false;
        case UnpackResult::Unpacked:
            bytes = unpacked.bytes.get();
            size = unpacked.size;
            break;
    }
    return LoadModuleFromMemory(bytes, size);
}

// Creates the library's module from bytes and fills in what the other methods answer from. The
// status becomes Ready last, with release order, so whoever sees it also sees the values stored
// before it. Each failure sets the reason first and then its status.
bool OpenMptSong::LoadModuleFromMemory(const uint8_t* bytes, size_t size) {
    std::lock_guard lock(m_mutex);
    UnloadLocked();
    std::string error;
    const OpenMptLibrary* lib = LoadOpenMptLibrary(error);
    if (lib == nullptr) {
        SetLoadError(
            std::string("other module formats play through libopenmpt, which is not installed (Debian package ") +
            kOpenMptPackage + "): " + error);
        m_status.store(FileError, std::memory_order_release);
        return false;
    }
    m_lib = lib;
    int code = 0;
    const char* message = nullptr;
    // The library's own log would go to standard error; its reasons come back here instead.
    m_ext = lib->createExt(bytes, size, lib->logSilent, nullptr, lib->errorIgnore, nullptr, &code, &message, nullptr);
    if (m_ext == nullptr) {
        // The library's message is preferred, then the text for its error code; a bare sentence
        // remains when both are empty.
        std::string why = message != nullptr ? std::string(message) : std::string();
        if (message != nullptr) lib->freeString(message);
        if (why.empty()) why = TakeString(*lib, lib->errorString(code));
        SetLoadError(why.empty() ? "not a module libopenmpt reads" : "not a module libopenmpt reads (" + why + ")");
        m_status.store(BadModule, std::memory_order_release);
        return false;
    }
    // This handle belongs to m_ext and goes with it, so it is never destroyed by itself.
    m_module = lib->extModule(m_ext);
    auto* iface = new openmpt_module_ext_interface_interactive{};
    // A non-zero answer means the table was filled. Without it m_interactive stays null and muting
    // has no effect on the sound, but the module still plays.
    if (lib->extInterface(m_ext, LIBOPENMPT_EXT_C_INTERFACE_INTERACTIVE, iface, sizeof(*iface)) != 0) {
        m_interactive = iface;
    } else {
        delete iface;
    }
    m_title = TakeString(*lib, lib->metadata(m_module, "title"));
    m_channels = std::max(lib->channelCount(m_module), 0);
    m_orders = std::max(lib->orderCount(m_module), 0);
    m_patterns = std::max(lib->patternCount(m_module), 0);
    const int32_t instruments = lib->instrumentCount(m_module);
    // A module with instruments lists those, any other its samples: 12 instruments over 40 samples
    // give 12 entries, 0 instruments give 40. The mute list and the sample methods use the same
    // numbering.
    const int32_t count = instruments > 0 ? instruments : lib->sampleCount(m_module);
    for (int32_t i = 0; i < count; ++i) {
        m_sampleNames.push_back(
            TakeString(*lib, instruments > 0 ? lib->instrumentName(m_module, i) : lib->sampleName(m_module, i)));
    }
    m_sampleMuted.assign(m_sampleNames.size(), 0);
    m_channelMuted.assign(static_cast<size_t>(m_channels), 0);
    // The library answers -1 when no single subsong is selected; it is stored as 0, which
    // RestartLocked can select.
    m_subsong.store(std::max(lib->selectedSubsong(m_module), 0), std::memory_order_relaxed);
    // No repeats: the library then returns 0 frames at the end, which is how FillBuffer notices
    // that the song is over.
    m_lib->setRepeatCount(m_module, 0);
    // The library dithers its 16-bit output with noise seeded anew for every module: off, so a
    // render gives the same bytes every time.
    m_lib->ctlSetInteger(m_module, "dither", 0);
    ApplyRenderParamsLocked();
    // Pan choices made before the load may hold a Mute that the new module does not know yet.
    for (int ch = 0; ch < m_channels; ++ch) MuteChannelLocked(ch);
    AfterMoveLocked();
    {
        std::lock_guard text(m_textMutex);
        m_description = m_title.substr(0, kDescriptionLength);
    }
    m_status.store(Ready, std::memory_order_release);
    return true;
}

void OpenMptSong::UnloadModule() {
    std::lock_guard lock(m_mutex);
    UnloadLocked();
}

// Also runs when nothing is loaded, so it must bear null handles. m_lib is kept, as the library
// stays loaded. The status is set to Idle last, once the module's data is gone.
void OpenMptSong::UnloadLocked() {
    if (m_ext != nullptr) m_lib->destroyExt(m_ext);
    m_ext = nullptr;
    m_module = nullptr;
    delete m_interactive;
    m_interactive = nullptr;
    m_title.clear();
    m_sampleNames.clear();
    m_sampleMuted.clear();
    m_channelMuted.clear();
    m_settings.mutedSamples.clear();
    m_channels = m_orders = m_patterns = 0;
    m_songFrame.store(0, std::memory_order_relaxed);
    // A seek posted for the old module must not move the next one.
    m_seekRequest.store(-1, std::memory_order_relaxed);
    m_row.store(0, std::memory_order_relaxed);
    m_position.store(0, std::memory_order_relaxed);
    m_subsong.store(0, std::memory_order_relaxed);
    m_paused.store(false, std::memory_order_relaxed);
    for (auto& level : m_levels) level.store(0, std::memory_order_relaxed);
    m_status.store(Idle, std::memory_order_release);
}

std::string OpenMptSong::GetModuleTitle() const {
    std::lock_guard lock(m_mutex);
    return m_title;
}

std::string OpenMptSong::ModuleDescription() const {
    std::lock_guard lock(m_textMutex);
    return m_description;
}

void OpenMptSong::SetModuleDescription(const std::string& text) {
    std::lock_guard lock(m_textMutex);
    m_description = text.substr(0, kDescriptionLength);
}

std::string OpenMptSong::ModuleMetadata(const char* key) const {
    std::lock_guard lock(m_mutex);
    if (m_module == nullptr) return {};
    return TakeString(*m_lib, m_lib->metadata(m_module, key));
}

int32_t OpenMptSong::GetSongLength() const {
    std::lock_guard lock(m_mutex);
    return m_orders;
}
int32_t OpenMptSong::GetChannelCount() const {
    std::lock_guard lock(m_mutex);
    return m_channels;
}
int32_t OpenMptSong::GetPatternCount() const {
    std::lock_guard lock(m_mutex);
    return m_patterns;
}

int32_t OpenMptSong::GetSampleCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int32_t>(m_sampleNames.size());
}

// Samples and instruments are numbered from 1, as the sample list shows them.
std::string OpenMptSong::GetSampleName(int i) const {
    std::lock_guard lock(m_mutex);
    return i >= 1 && static_cast<size_t>(i) <= m_sampleNames.size() ? m_sampleNames[static_cast<size_t>(i - 1)]
                                                                    : std::string();
}

// The sample number is ignored and the answer is the same for each.
bool OpenMptSong::SampleIsSounding(int) const {
    return false;  // the library does not say which sample sounds
}

bool OpenMptSong::SampleIsAudible(int i) const {
    std::lock_guard lock(m_mutex);
    return i >= 1 && static_cast<size_t>(i) <= m_sampleMuted.size() && m_sampleMuted[static_cast<size_t>(i - 1)] == 0;
}

// An entry in the list counts as having data; the sample's length is not looked at.
bool OpenMptSong::SampleHasData(int i) const {
    std::lock_guard lock(m_mutex);
    return i >= 1 && static_cast<size_t>(i) <= m_sampleNames.size();
}

void OpenMptSong::ToggleSampleMute(int i) {
    std::lock_guard lock(m_mutex);
    // Without the interactive interface the flag is left alone too, so SampleIsAudible does not
    // report a mute that was not applied.
    if (i < 1 || static_cast<size_t>(i) > m_sampleMuted.size() || m_interactive == nullptr) return;
    uint8_t& muted = m_sampleMuted[static_cast<size_t>(i - 1)];
    muted = muted != 0 ? 0 : 1;
    // Callers count from 1, the library from 0.
    m_interactive->set_instrument_mute_status(m_ext, i - 1, muted);
}

int32_t OpenMptSong::ChannelPan(int ch) const {
    // The mask keeps the index between 0 and 7, so channel 8 answers for channel 0.
    return m_scopes[ch & 7].panCode.load(std::memory_order_relaxed);
}

// The library keeps each channel's own pan; of the pan menu's choices only Mute applies.
void OpenMptSong::SetChannelPan(int ch, int32_t code) {
    std::lock_guard lock(m_mutex);
    m_scopes[ch & 7].panCode.store(code, std::memory_order_relaxed);
    MuteChannelLocked(ch & 7);
}

// Works out a channel's mute from two independent sources, the pan choice and m_channelMuted;
// either is enough. Lifting one leaves the channel silent while the other holds. Channels from
// kMaxChannels up have no pan code and follow m_channelMuted alone.
void OpenMptSong::MuteChannelLocked(int32_t channel) {
    if (m_interactive == nullptr || channel < 0 || channel >= m_channels) return;
    const bool panMuted =
        channel < kMaxChannels && m_scopes[channel].panCode.load(std::memory_order_relaxed) == PanMute;
    const bool muted = panMuted || m_channelMuted[static_cast<size_t>(channel)] != 0;
    m_interactive->set_channel_mute_status(m_ext, channel, muted ? 1 : 0);
}

void OpenMptSong::SetChannelMuted(int32_t channel, bool muted) {
    std::lock_guard lock(m_mutex);
    if (channel < 0 || channel >= m_channels) return;
    m_channelMuted[static_cast<size_t>(channel)] = muted ? 1 : 0;
    MuteChannelLocked(channel);
}

bool OpenMptSong::ChannelMuted(int32_t channel) const {
    std::lock_guard lock(m_mutex);
    return channel >= 0 && channel < m_channels && m_channelMuted[static_cast<size_t>(channel)] != 0;
}

// Reads an atomic without the mutex. Channels beyond the level array answer 0.
int32_t OpenMptSong::ChannelLevel(int32_t channel) const {
    if (channel < 0 || channel >= kLevelChannels) return 0;
    return m_levels[channel].load(std::memory_order_relaxed);
}

// Selecting the subsong again moves the library to its start. The post-mix is cleared so that
// nothing of the old place sounds on. The caller has made sure that a module is loaded.
void OpenMptSong::RestartLocked() {
    m_lib->selectSubsong(m_module, m_subsong.load(std::memory_order_relaxed));
    m_postMix.Clear();
    AfterMoveLocked();
}

// Must follow every move of the library's position. Otherwise up to 1024 frames of the old place
// would still be heard and the frame counter would go on from the wrong value.
void OpenMptSong::AfterMoveLocked() {
    m_heldCount = m_heldNext = 0;  // what was read ahead belongs to the place left
    m_row.store(m_lib->currentRow(m_module), std::memory_order_relaxed);
    m_position.store(m_lib->currentOrder(m_module), std::memory_order_relaxed);
    const double seconds = m_lib->positionSeconds(m_module);
    // Taken from where the library really landed: 2.5 seconds at 48000 Hz give frame 120000.
    m_songFrame.store(std::llround(seconds * MixRate()), std::memory_order_relaxed);
}

void OpenMptSong::Play() {
    {
        std::lock_guard lock(m_mutex);
        // Only a stopped song starts from the beginning; during play this method just lifts a
        // pause.
        if (m_status.load(std::memory_order_relaxed) == Ready && m_module != nullptr) {
            RestartLocked();
            m_status.store(Playing, std::memory_order_release);
        }
    }
    m_paused.store(false, std::memory_order_release);
}

void OpenMptSong::Stop() {
    std::lock_guard lock(m_mutex);
    const int32_t status = m_status.load(std::memory_order_relaxed);
    // A song that is already stopped is rewound too, which matters after a change of subsong or
    // position.
    if (m_module != nullptr && (status == Playing || status == Ready)) {
        m_status.store(Ready, std::memory_order_release);
        RestartLocked();
    }
}

void OpenMptSong::TogglePause() {
    m_paused.store(!m_paused.load(std::memory_order_relaxed), std::memory_order_release);
}

bool OpenMptSong::IsPlaying() const {
    std::lock_guard lock(m_mutex);
    // A paused song still counts as playing, since the pause is kept apart from the status.
    return m_status.load(std::memory_order_acquire) == Playing && m_module != nullptr;
}

void OpenMptSong::Cue() {
    std::lock_guard lock(m_mutex);
    if (m_module == nullptr || m_status.load(std::memory_order_relaxed) != Playing) return;
    // With 20 orders, a call in order 5 goes to order 6, and one in order 19 stops the song at its
    // start, because 20 is past the last.
    const int32_t order = m_lib->currentOrder(m_module) + 1;
    if (order >= m_orders) {
        m_status.store(Ready, std::memory_order_release);
        RestartLocked();
        return;
    }
    m_lib->setPositionOrderRow(m_module, order, 0);
    AfterMoveLocked();
}

void OpenMptSong::Review() {
    std::lock_guard lock(m_mutex);
    if (m_module == nullptr || m_status.load(std::memory_order_relaxed) != Playing) return;
    // From the first order it goes back to the start of that same order.
    m_lib->setPositionOrderRow(m_module, std::max(m_lib->currentOrder(m_module) - 1, 0), 0);
    AfterMoveLocked();
}

// Fills one output buffer, with silence where the song is stopped, paused or over. It holds
// m_mutex throughout, so loads, settings and moves wait until the buffer is done. Each pass
// handles at most kSpan frames: take sound, post-mix it, write it, then update the counters and
// feed the analyser.
bool OpenMptSong::FillBuffer(OutputWriter& writer, uint8_t* begin, uint8_t* end) {
    std::lock_guard lock(m_mutex);
    // The exchange takes the request and clears it in one step, so one posted meanwhile is kept
    // for the next buffer. A request taken while the song is not playing is dropped by SeekLocked.
    const int64_t seek = m_seekRequest.exchange(-1, std::memory_order_acq_rel);
    if (seek >= 0) SeekLocked(seek);
    const int32_t mixRate = std::max(MixRate(), 1);
    writer.BeginBuffer(begin, end);
    writer.EmitPending(mixRate);
    PostMixLatch latch;
    m_postMix.Latch(latch, m_deviceRate.load(std::memory_order_relaxed), m_nonlinear.load(std::memory_order_relaxed),
                    m_swap.load(std::memory_order_relaxed), 100);
    const AnalyserTap tap = m_analyserTap.load(std::memory_order_relaxed);
    void* const tapContext = m_analyserContext.load(std::memory_order_relaxed);
    int32_t inA[kSpan];
    int32_t inB[kSpan];
    int32_t outA[kSpan];
    int32_t outB[kSpan];
    int8_t analyser[kSpan];
    while (!writer.BufferFull()) {
        // At least one frame, so that the loop always moves on; at most kSpan, the size of the
        // arrays above.
        int32_t frames = std::clamp(writer.FramesUntilFull(mixRate), 1, kSpan);
        int32_t got = 0;
        const bool audible = m_module != nullptr && m_status.load(std::memory_order_relaxed) == Playing &&
                             !m_paused.load(std::memory_order_relaxed);
        if (audible) {
            // The library is read in whole spans and the rest is kept. If the writer needs 1500
            // frames, the first pass serves 1024, the second reads 1024 more and serves 476, and
            // 548 wait in m_held for the next buffer.
            if (m_heldNext == m_heldCount) {
                m_heldNext = 0;
                m_heldCount = static_cast<int32_t>(m_lib->readInterleavedStereo(m_module, mixRate, kSpan, m_held));
            }
            if (m_heldCount == 0) {
                // The song's end: stopped at its start, as the MOD engine leaves an ended song.
                m_status.store(Ready, std::memory_order_release);
                // got stays 0, so this pass writes silence, and with the status at Ready the
                // following ones do too.
                RestartLocked();
                // Called with m_mutex held, on the thread that fills the buffer. The observer
                // should be brief and must not call methods that take this mutex.
                if (m_endObserver) m_endObserver();
            } else {
                got = std::min(frames, m_heldCount - m_heldNext);
                // A pass is cut to what is held; the loop comes round again for the remainder.
                frames = got;
                for (int32_t i = 0; i < got; ++i) {
                    // Samples are interleaved: frame n has one side at 2n and the other at 2n + 1.
                    inA[i] = m_held[2 * (m_heldNext + i)];
                    inB[i] = m_held[2 * (m_heldNext + i) + 1];
                }
                m_heldNext += got;
            }
        }
        // Does something only when got is 0, since otherwise frames equals got. The silence still
        // passes through the post-mix and the writer like any other sound.
        std::fill(inA + got, inA + frames, 0);
        std::fill(inB + got, inB + frames, 0);
        if (latch.Neutral()) {
            writer.WriteFrames(inA, inB, frames, mixRate);
            // Brings the sum of two 16-bit samples into 8 bits: 32767 + 32767 = 65534 gives 127,
            // and -65536 gives -128. FinishSides fills the analyser in the other branch.
            for (int32_t i = 0; i < frames; ++i) analyser[i] = static_cast<int8_t>((inA[i] + inB[i]) >> 9);
        } else {
            m_postMix.FinishSides(latch, inA, inB, outA, outB, analyser, frames);
            writer.WriteFrames(outA, outB, frames, mixRate);
        }
        if (got > 0) {
            // Only frames that came from the song are counted, so the time shown stands still in a
            // pause.
            m_songFrame.fetch_add(got, std::memory_order_relaxed);
            // Row and order are those where the library's last read ended, which can be up to a
            // span ahead of the frames just written.
            m_row.store(m_lib->currentRow(m_module), std::memory_order_relaxed);
            m_position.store(m_lib->currentOrder(m_module), std::memory_order_relaxed);
        }
        if (tap != nullptr) tap(tapContext, analyser, frames, mixRate);
    }
    // The wave display's level bars: the library's level of each channel after the buffer.
    const bool sounding = m_module != nullptr && m_status.load(std::memory_order_relaxed) == Playing &&
                          !m_paused.load(std::memory_order_relaxed);
    const int levelChannels = std::min(m_channels, kLevelChannels);
    for (int c = 0; c < levelChannels; ++c) {
        const float vu = sounding ? m_lib->channelVuMono(m_module, c) : 0.0f;
        // A level of 0.5 gives 127.5, rounded to 128; anything above 1.0 is held at 255. When
        // nothing sounds the bars fall to 0.
        m_levels[c].store(std::clamp(static_cast<int32_t>(std::lround(vu * 255.0f)), 0, 255),
                          std::memory_order_relaxed);
    }
    return true;
}

// Gives the length of the selected subsong in frames at the mix rate, 0 to maxFrames, or -1
// without a module. 180 seconds at 48000 Hz give 8640000. Calling it during play stops the song.
int64_t OpenMptSong::ScanSongFrames(int64_t maxFrames) {
    std::lock_guard lock(m_mutex);
    if (m_module == nullptr) return -1;
    // The library knows the length without playing; the song is left stopped at its start.
    const double seconds = m_lib->durationSeconds(m_module);
    if (m_status.load(std::memory_order_relaxed) == Playing) m_status.store(Ready, std::memory_order_release);
    RestartLocked();
    return std::clamp<int64_t>(std::llround(seconds * MixRate()), 0, std::max<int64_t>(maxFrames, 0));
}

int64_t OpenMptSong::SeekLocked(int64_t frames) {
    if (m_module == nullptr || m_status.load(std::memory_order_relaxed) != Playing) return -1;
    const int32_t rate = std::max(MixRate(), 1);
    m_lib->setPositionSeconds(m_module, static_cast<double>(frames) / rate);
    m_postMix.Clear();
    AfterMoveLocked();
    // AfterMoveLocked has read the position back, so this is the frame actually reached, which can
    // differ from the one asked for.
    return SongFrame();
}

int64_t OpenMptSong::SeekTo(int64_t frames) {
    std::lock_guard lock(m_mutex);
    // An older request still waiting would otherwise move the song away again at the next buffer.
    m_seekRequest.store(-1, std::memory_order_relaxed);
    return SeekLocked(std::max<int64_t>(frames, 0));
}

void OpenMptSong::RequestSeek(int64_t frames) {
    // Takes no lock and leaves the move to FillBuffer; a newer request replaces a waiting one.
    // Negative frames become 0 because -1 means that no request is waiting.
    m_seekRequest.store(std::max<int64_t>(frames, 0), std::memory_order_release);
}

void OpenMptSong::RequestSeekBy(int64_t frames) {
    const int64_t waiting = m_seekRequest.load(std::memory_order_acquire);
    // Builds on a request not yet served, so quick steps add up: at frame 480000, two steps of
    // 240000 ask for 960000 and not for 720000 twice.
    RequestSeek((waiting >= 0 ? waiting : SongFrame()) + frames);
}

// Selects each subsong in turn to read its start and length, which moves the library's position.
// Play is therefore stopped, and RestartLocked returns to the subsong chosen in m_subsong.
std::vector<Song::SubsongInfo> OpenMptSong::ScanSubsongs(int64_t maxFrames) {
    std::lock_guard lock(m_mutex);
    std::vector<SubsongInfo> list;
    if (m_module == nullptr) return list;
    const int32_t count = std::max(m_lib->subsongCount(m_module), 1);
    for (int32_t i = 0; i < count; ++i) {
        m_lib->selectSubsong(m_module, i);
        SubsongInfo info;
        info.startPosition = std::max(m_lib->currentOrder(m_module), 0);
        info.frames = std::clamp<int64_t>(std::llround(m_lib->durationSeconds(m_module) * MixRate()), 0,
                                          std::max<int64_t>(maxFrames, 0));
        list.push_back(info);
    }
    if (m_status.load(std::memory_order_relaxed) == Playing) m_status.store(Ready, std::memory_order_release);
    RestartLocked();
    return list;
}

bool OpenMptSong::SelectSubsong(int32_t index) {
    std::lock_guard lock(m_mutex);
    if (m_module == nullptr || index < 0 || index >= std::max(m_lib->subsongCount(m_module), 1)) return false;
    // Stored first, because RestartLocked selects what m_subsong holds. The status is untouched: a
    // playing song goes on with the new subsong from its start.
    m_subsong.store(index, std::memory_order_relaxed);
    RestartLocked();
    return true;
}

int32_t OpenMptSong::PatternAt(int32_t position) const {
    std::lock_guard lock(m_mutex);
    if (m_module == nullptr || position < 0 || position >= m_orders) return -1;
    const int32_t pattern = m_lib->orderPattern(m_module, position);
    // An order may hold a value that names no stored pattern; callers get -1 for it, the same
    // answer as for a position outside the song.
    return pattern >= 0 && pattern < m_patterns ? pattern : -1;
}

int32_t OpenMptSong::PatternRowCount(int32_t pattern) const {
    std::lock_guard lock(m_mutex);
    if (m_module == nullptr || pattern < 0 || pattern >= m_patterns) return 0;
    return std::max(m_lib->patternRows(m_module, pattern), 0);
}

std::string OpenMptSong::CellText(int32_t pattern, int32_t row, int32_t channel) const {
    std::lock_guard lock(m_mutex);
    // The order of the tests matters: the library is asked for the row count only once the pattern
    // number is known to be valid.
    if (m_module == nullptr || pattern < 0 || pattern >= m_patterns || channel < 0 || channel >= m_channels ||
        row < 0 || row >= m_lib->patternRows(m_module, pattern))
        return {};
    return TakeString(*m_lib, m_lib->formatCell(m_module, pattern, row, channel, 0, 1));
}

void OpenMptSong::SetAnalyserTap(AnalyserTap tap, void* context) {
    // FillBuffer reads the tap and its context under the same mutex, so it never pairs a new tap
    // with an old context. Once this returns, the previous tap is no longer called and its context
    // can be released.
    std::lock_guard lock(m_mutex);
    m_analyserContext.store(context, std::memory_order_relaxed);
    m_analyserTap.store(tap, std::memory_order_relaxed);
}

void OpenMptSong::SetEndObserver(std::function<void()> observer) {
    // Waits for a buffer in progress, so the old observer is not replaced while it runs there.
    std::lock_guard lock(m_mutex);
    m_endObserver = std::move(observer);
}

}  // namespace rdl
