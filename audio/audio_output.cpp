#include "audio/audio_output.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>

#include "audio/error_log.h"
#include "audio/fade.h"
#include "audio/sdl_device.h"
#include "audio/thread_placement.h"
#include "engine/output_rules.h"
#include "engine/song.h"
#include "engine/writers.h"

namespace rdl {
namespace {

constexpr int kRingBuffers = 4;

// Silent buffers the engine renders before the thread stops rendering them: by then every
// buffer of the ring holds silence and the displays fed by the render (scopes, the analyser's
// falling levels) have settled, about four seconds.
constexpr int32_t kSilentFillsBeforeResting = 128;

// A resting thread still looks at the engine this often, for a song started without Wake.
constexpr int32_t kRestingLookMs = 250;

// The silence of a format: 8-bit samples are unsigned around 127, 16-bit ones signed around 0.
uint8_t SilenceByte(int32_t bits) {
    return bits == 8 ? 0x7F : 0x00;
}

// The highest priority the normal policy lets this thread take: the lowest niceness allowed.
void TakeBestNiceness() {
    sched_param normal{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
    const pid_t thread = static_cast<pid_t>(syscall(SYS_gettid));
    rlimit limit{};
    int best = 0;
    if (getrlimit(RLIMIT_NICE, &limit) == 0) {
        best = limit.rlim_cur == RLIM_INFINITY ? -20 : 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
    }
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    if (errno != 0) return;
    for (int nice = std::max(best, -20); nice < current; ++nice) {
        if (setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice) == 0) return;
    }
}

}  // namespace

AudioOutput::AudioOutput() : AudioOutput(std::make_unique<SdlDevice>()) {}

AudioOutput::AudioOutput(std::unique_ptr<AudioDevice> device)
    : m_device(std::move(device)), m_writer(std::make_unique<OutputWriter>()) {
    m_features.SetDevice(m_device.get());
}

AudioOutput::~AudioOutput() {
    ShutdownAudio();
    if (m_thread.joinable()) {
        // A thread left waiting after a failed start: wake it with the flag already clear.
        m_audioRunning.store(false, std::memory_order_release);
        if (m_event) {
            m_event->Post();
            m_event->Rouse();
        }
        m_thread.join();
    }
    m_features.SetDevice(nullptr);
    m_device.reset();
}

void AudioOutput::Attach(Song& song) {
    m_song = &song;
    song.SetDeviceStarter(
        [this](int32_t rate, int32_t bits, int32_t channels) { return StartAudioDevice(rate, bits, channels); });
    song.SetDeviceStopper([this] { StopAudioDevice(); });
}

void AudioOutput::SetBufferDivisor(int32_t divisor) {
    m_bufferDivisor.store(std::clamp<int32_t>(divisor, 16, 48), std::memory_order_relaxed);
}

// The song keeps the step's short text; the person told about a failure gets its words.
void AudioOutput::SetStep(const char* text, const char* words) {
    if (m_song != nullptr) m_song->SetModuleDescription(text);
    m_startFailure = words;
}

void AudioOutput::AddDeviceReason() {
    const std::string reason = m_device->LastError();
    if (!reason.empty()) m_startFailure += "\n" + reason;
}

bool AudioOutput::StartAudioDevice(int32_t rate, int32_t bits, int32_t channels) {
    SetStep("Already Init", "The sound output is already running");
    if (m_audioRunning.load(std::memory_order_acquire)) return false;

    SetStep("Bad Freq", "The sound format is not one the player can play");
    m_format = OutputFormat{};
    for (const OutputFormat& row : FormatTable) {
        if (row.bitsPerSample == bits && row.channels == channels) {
            m_format = row;
            break;
        }
    }
    if (m_format.sampleRate == 0) return false;
    // A rate without a whole buffer of 32 bytes, or one that overflows the size rule, cannot play.
    if (rate <= 0 || rate > 384000 || OutputWriter::BufferSizeFor(rate, bits, channels, BufferDivisor()) < 32) {
        m_format = OutputFormat{};
        return false;
    }
    m_format.sampleRate = rate;
    m_writer->SelectFormat(bits, channels);
    m_writer->SetSampleRate(rate);

    SetStep("Cannot alloc buf", "Not enough memory for the sound buffers");
    m_bufferSize = OutputWriter::BufferSizeFor(rate, bits, channels, BufferDivisor());
    m_bufferIndex.store(2, std::memory_order_release);
    const size_t ringBytes = static_cast<size_t>(m_bufferSize) * kRingBuffers;
    m_ring.reset(new (std::nothrow) uint8_t[ringBytes]);
    if (!m_ring) return false;
    std::memset(m_ring.get(), SilenceByte(bits), ringBytes);

    SetStep("Cannot alloc sem", "Cannot make the buffer signal of the mixing thread");
    try {
        m_event = std::make_unique<BufferEvent>(true);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const DeviceRing ring{m_ring.get(), m_bufferSize, m_event.get()};

    SetStep("Cannot creat thrd", "Cannot start the mixing thread");
    m_audioRunning.store(true, std::memory_order_release);
    try {
        if (m_thread.joinable()) m_thread.join();  // one that ended at an earlier shutdown
        m_thread = std::thread(&AudioOutput::MixingThread, this);
    } catch (const std::system_error&) {
        m_audioRunning.store(false, std::memory_order_release);
        return false;
    }
    // The event starts posted, so the thread fills buffer 3 at once. The device starts only once
    // the thread has taken that post: a device whose first callback ends on a buffer's end would
    // otherwise post before it, and the first cycle would count as late.
    while (m_event->Pending() != 0) std::this_thread::sleep_for(std::chrono::microseconds(100));

    SetStep("Cannot open MMPM", "Cannot open the sound device");
    const DeviceFormat format{m_format.sampleRate, m_format.bitsPerSample, m_format.channels};
    m_deviceOpen = m_device->Open(format, ring);
    if (!m_deviceOpen) {
        LogReport("Audio device:", m_device->LastError());
        AddDeviceReason();
        return false;
    }
    // The mixer connection is asked for at once; without one only the features are missing.
    m_device->ConnectMixer();
    m_deviceRate.store(m_format.sampleRate, std::memory_order_relaxed);
    if (m_song != nullptr) m_song->SetDeviceRate(m_format.sampleRate);
    m_device->SetLevel(DeviceLevelForVolume(GetVolume()));
    std::lock_guard<std::mutex> hold(m_deviceLock);
    m_device->Stop();
    if (!m_device->Start()) {
        LogReport("Audio device:", m_device->LastError());
        m_startFailure = "Cannot start the sound device";
        AddDeviceReason();
        return false;
    }
    m_startFailure.clear();
    m_deviceStarted = true;
    return true;
}

bool AudioOutput::StopAudioDevice() {
    if (!m_deviceOpen) return false;
    std::lock_guard<std::mutex> hold(m_deviceLock);
    m_deviceStarted = false;
    // A closed stream takes no buffers already, and stays closed.
    if (m_suspended.load(std::memory_order_relaxed)) return true;
    return m_device->Stop();
}

void AudioOutput::ShutdownAudio() {
    if (!m_audioRunning.load(std::memory_order_acquire)) return;
    StopAudioDevice();
    m_audioRunning.store(false, std::memory_order_release);
    m_event->Post();
    m_event->Rouse();
    if (m_thread.joinable()) m_thread.join();
}

void AudioOutput::Wake() {
    m_wakeAsked.store(true, std::memory_order_release);
    // Roused even when not resting yet: the thread may be about to doze.
    if (m_event) m_event->Rouse();
}

void AudioOutput::SetVolume(int32_t volume) {
    volume = std::clamp<int32_t>(volume, 0, 200);
    m_volume.store(volume, std::memory_order_relaxed);
    const int32_t gain = SoftGainForVolume(volume);
    m_softGain.store(gain, std::memory_order_relaxed);
    m_writer->SetSoftGain(gain);
    m_device->SetLevel(DeviceLevelForVolume(volume));
}

void AudioOutput::SetNotifyTarget(NotifyTarget* target) {
    std::lock_guard<std::mutex> hold(m_notifyLock);
    m_notifyTarget = target;
}

void AudioOutput::SetBufferHook(BufferHook hook) {
    std::lock_guard<std::mutex> hold(m_notifyLock);
    m_bufferHook = std::move(hook);
}

int64_t AudioOutput::MixingThreadCpuNanoseconds() {
    if (!m_thread.joinable()) return -1;
    clockid_t clock{};
    if (pthread_getcpuclockid(m_thread.native_handle(), &clock) != 0) return -1;
    timespec used{};
    if (clock_gettime(clock, &used) != 0) return -1;
    return static_cast<int64_t>(used.tv_sec) * 1000000000 + used.tv_nsec;
}

bool AudioOutput::ApplyPriority(ThreadPriority priority) {
    m_priority.store(priority, std::memory_order_release);
    if (TakeRealTimePriority(priority == ThreadPriority::TimeCritical ? kTopPriorityStep : kLatePriorityStep))
        return true;
    // Real-time scheduling refused: the best the normal policy allows, and play on.
    TakeBestNiceness();
    return false;
}

void AudioOutput::FollowDevice(bool realTime) {
    // Only a real-time thread is bound: a normal one must stay free to leave a busy processor.
    const int32_t cpu = realTime ? m_device->ThreadCpu() : -1;
    const int32_t followed = m_followedCpu.load(std::memory_order_relaxed);
    if (cpu == followed) return;
    if (cpu >= 0) {
        if (KeepToCpu(cpu)) m_followedCpu.store(cpu, std::memory_order_release);
    } else if (KeepToProcessCpus()) {
        m_followedCpu.store(-1, std::memory_order_release);
    }
}

void AudioOutput::FillNextBuffer() {
    const int32_t index = (m_bufferIndex.load(std::memory_order_relaxed) + 1) % kRingBuffers;
    m_bufferIndex.store(index, std::memory_order_release);
    uint8_t* begin = m_ring.get() + static_cast<size_t>(index) * m_bufferSize;
    uint8_t* end = begin + m_bufferSize;
    if (m_song == nullptr) {
        m_writer->BeginBuffer(begin, end);
        std::memset(begin, SilenceByte(m_format.bitsPerSample), static_cast<size_t>(m_bufferSize));
        return;
    }
    // No song sounds: after a while the ring is all silence and stays so without rendering it
    // again. A song that starts is rendered from the next buffer on.
    const bool silent = m_song->Status() != Playing || m_song->IsPaused();
    if (m_wakeAsked.exchange(false, std::memory_order_acq_rel)) m_silentFills = 0;
    m_silentFills = silent ? std::min(m_silentFills + 1, kSilentFillsBeforeResting) : 0;
    if (m_silentFills >= kSilentFillsBeforeResting) return;
    const int64_t songFrame = m_song->SongFrame();
    // A renderer that stopped making progress: the buffer is finished in silence.
    if (!m_song->FillBuffer(*m_writer, begin, end)) {
        uint8_t* at = m_writer->WritePos();
        std::memset(at, SilenceByte(m_format.bitsPerSample), static_cast<size_t>(end - at));
    }
    const int64_t frameBytes = m_format.bitsPerSample / 8 * m_format.channels;
    const int32_t mixRate = m_song->MixRate();
    const int32_t rate = m_format.sampleRate;
    if (silent || frameBytes <= 0 || mixRate <= 0 || rate <= 0) {
        m_fadeClockValid = false;
        return;
    }
    // The song's place is told tick by tick; the fade counts the frames itself from there, and
    // takes the told place again after a jump (a seek, a new song), which lands on a tick.
    const int64_t told = songFrame * rate / mixRate;
    if (!m_fadeClockValid || std::llabs(m_fadeClock - told) > rate / 4) m_fadeClock = told;
    m_fadeClockValid = true;
    const int64_t frames = m_bufferSize / frameBytes;
    FadeBuffer(begin, frames);
    m_fadeClock += frames;
}

void AudioOutput::SetFadeOut(double beginSeconds, double endSeconds) {
    // Off first, so that the mixing thread never pairs the new beginning with the old end.
    m_fadeEnd.store(0.0, std::memory_order_release);
    m_fadeBegin.store(beginSeconds, std::memory_order_release);
    m_fadeEnd.store(endSeconds, std::memory_order_release);
}

// Frame i of the buffer is frame m_fadeClock + i of the song at the device's rate; past the
// fade's end the song is silent.
void AudioOutput::FadeBuffer(uint8_t* begin, int64_t frames) {
    const double fadeEnd = m_fadeEnd.load(std::memory_order_acquire);
    const double fadeBegin = m_fadeBegin.load(std::memory_order_acquire);
    const int32_t rate = m_format.sampleRate;
    if (fadeEnd <= fadeBegin) return;
    const int64_t endFrame = std::llround(fadeEnd * rate) - m_fadeClock;  // from the buffer's start
    const auto span = std::max<int64_t>(std::llround((fadeEnd - fadeBegin) * rate), 1);
    if (endFrame - span >= frames) return;
    const int64_t frameBytes = m_format.bitsPerSample / 8 * m_format.channels;
    for (int64_t i = std::max<int64_t>(endFrame - span, 0); i < frames; ++i) {
        const int64_t left = std::clamp<int64_t>(endFrame - i, 0, span);
        FadeFrame(begin + i * frameBytes, m_format.channels, m_format.bitsPerSample == 16, left, span);
    }
}

bool AudioOutput::SuspendDevice() {
    std::lock_guard<std::mutex> hold(m_deviceLock);
    if (!m_deviceStarted || !m_device->Suspend()) return false;
    m_suspended.store(true, std::memory_order_release);
    return true;
}

bool AudioOutput::WantsSound() {
    // Asked to wake (Play, a seek, a window opened), or a song started some other way.
    if (m_wakeAsked.load(std::memory_order_acquire)) return true;
    return m_song != nullptr && m_song->Status() == Playing && !m_song->IsPaused();
}

bool AudioOutput::ResumeDevice() {
    // The closed device reads nothing, so the whole ring is the thread's: filled from buffer 0
    // first, so the device's first callback already plays the song. The fills come in the order
    // the device plays them, as they would have come with the stream open.
    std::lock_guard<std::mutex> hold(m_deviceLock);
    if (!m_deviceStarted) return false;
    m_bufferIndex.store(kRingBuffers - 1, std::memory_order_release);
    for (int i = 0; i < kRingBuffers; ++i) FillNextBuffer();
    m_event->Reset();
    if (!m_device->Resume()) {
        // Logged once for a run of failures; the thread tries again at its next look.
        if (!m_resumeFailed) LogReport("Audio device:", m_device->LastError());
        m_resumeFailed = true;
        return false;
    }
    m_resumeFailed = false;
    m_suspended.store(false, std::memory_order_release);
    return true;
}

void AudioOutput::Notify() {
    std::lock_guard<std::mutex> hold(m_notifyLock);
    if (m_bufferHook) m_bufferHook();
    if (m_notifyTarget != nullptr) m_notifyTarget->PlayerNotify();
}

void AudioOutput::MixingThread() {
    int32_t recovery = 0;  // on-time buffers still needed before time-critical returns
    const bool dynamic = m_dynamicPriority.load(std::memory_order_relaxed);
    bool realTime = false;  // the thread runs under the real-time policy
    if (!dynamic) realTime = ApplyPriority(ThreadPriority::TimeCritical);
    for (;;) {
        // A ring of silence that stays so needs no refills: the thread sleeps through the posts
        // until woken (or looks now and then), so a stopped player costs next to nothing. The
        // device's stream is closed meanwhile, so the sound server sleeps too: the platform's
        // form of a device that keeps running, which holds the ring's order and its event
        // whenever the stream is open.
        const bool rested = m_resting.load(std::memory_order_relaxed);
        if (rested) {
            if (!m_suspended.load(std::memory_order_relaxed)) SuspendDevice();
            m_event->Doze(kRestingLookMs);
        }
        if (m_suspended.load(std::memory_order_relaxed)) {
            if (!m_audioRunning.load(std::memory_order_acquire)) break;
            if (!WantsSound() || !ResumeDevice()) continue;
            FollowDevice(realTime);
            Notify();
            m_onTimeCycles.fetch_add(1, std::memory_order_release);
            m_resting.store(m_silentFills >= kSilentFillsBeforeResting && !m_wakeAsked.load(std::memory_order_acquire),
                            std::memory_order_release);
            m_completedCycles.fetch_add(1, std::memory_order_release);
            continue;
        }
        if (!m_event->Wait() || !m_audioRunning.load(std::memory_order_acquire)) break;
        uint32_t posts = m_event->Reset();
        if (rested) {
            // Buffers that went by during the rest held silence, as they should: on time. The
            // one refilled now is the last the device took.
            const int32_t skipped = static_cast<int32_t>((posts - 1) % kRingBuffers);
            m_bufferIndex.store((m_bufferIndex.load(std::memory_order_relaxed) + skipped) % kRingBuffers,
                                std::memory_order_release);
            posts = 1;
        }
        // One post means the device took one buffer since the last refill: the thread is on time.
        bool onTime = posts == 1;
        if (dynamic) {
            const ThreadPriority state = m_priority.load(std::memory_order_relaxed);
            if (posts == 1) {
                if (state != ThreadPriority::TimeCritical && --recovery < 0)
                    realTime = ApplyPriority(ThreadPriority::TimeCritical);
            } else {
                if (state != ThreadPriority::ForegroundServer)
                    realTime = ApplyPriority(ThreadPriority::ForegroundServer);
                recovery = BufferDivisor();
            }
            onTime = recovery < 0;
        }
        FollowDevice(realTime);
        FillNextBuffer();
        if (onTime) {
            Notify();
            m_onTimeCycles.fetch_add(1, std::memory_order_release);
        }
        m_resting.store(m_silentFills >= kSilentFillsBeforeResting && !m_wakeAsked.load(std::memory_order_acquire),
                        std::memory_order_release);
        m_completedCycles.fetch_add(1, std::memory_order_release);
    }
}

}  // namespace rdl
