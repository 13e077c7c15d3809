// The sequencer: engine lifecycle, transport, song timing and the song effects B, D and F.
#include <algorithm>
#include <cstring>

#include "engine/engine.h"

namespace rdl {

Engine::Engine() {
    // EngineInit: every record starts zeroed by its initialisers.
    m_status.store(0, std::memory_order_relaxed);
    BuildStepTable();
    // Holds signed 8-bit sample times volume 0 to 64, indexed volume * 256 + byte + 128. Byte -128
    // at volume 64 sits at 16384 and gives -8192.
    m_volumeTable.reset(new int32_t[65 * 256]);
    for (int volume = 0; volume <= 64; ++volume) {
        for (int byte = -128; byte < 128; ++byte) {
            m_volumeTable[volume * 256 + byte + 128] = byte * volume;
        }
    }
    SetEchoVolume(0);
    SetEchoDelay(0);
}

Engine::~Engine() = default;

void Engine::SetDeviceStarter(DeviceStarter starter) {
    std::lock_guard lock(m_mutex);
    m_deviceStarter = std::move(starter);
}

void Engine::SetDeviceStopper(DeviceStopper stopper) {
    std::lock_guard lock(m_mutex);
    m_deviceStopper = std::move(stopper);
}

bool Engine::EngineOpen(int32_t rate, int32_t bits, int32_t channels) {
    DeviceStarter starter;
    {
        std::lock_guard lock(m_mutex);
        if (m_open.load(std::memory_order_relaxed)) {
            return false;
        }
        if (rate > 4000) {
            m_mixRate.store(rate, std::memory_order_relaxed);
            SetPhasedAudioLocked(m_postMix.phase.mode.load(std::memory_order_relaxed),
                                 m_postMix.phase.enabled.load(std::memory_order_relaxed));
        }
        const int32_t mix = m_mixRate.load(std::memory_order_relaxed);
        if (mix > 0) {
            m_referenceRate.store(mix, std::memory_order_relaxed);
            BuildStepTable();
            for (auto& ch : m_channels) {
                ch.flags |= kStepPending;
            }
        }
        m_tempoPercent.store(100, std::memory_order_relaxed);
        UnloadLocked();
        m_sequencerEnabled.store(true, std::memory_order_relaxed);
        m_paused.store(false, std::memory_order_relaxed);
        m_status.store(Idle, std::memory_order_release);
        for (int c = 0; c < kMaxChannels; ++c) {
            m_scopes[c].panCode.store(DefaultPanCode(c), std::memory_order_relaxed);
        }
        starter = m_deviceStarter;
    }
    // The device is started outside the lock: its thread may already be asking for buffers.
    bool started = true;
    if (starter) {
        started = starter(rate, bits, channels);
    } else if (DeviceRate() == 0) {
        SetDeviceRate(rate);
    }
    m_open.store(started, std::memory_order_release);
    return started;
}

// The stopper is copied under the lock but called outside it, because the device's thread may need
// the same lock to finish a buffer. Stop takes the lock itself, so it too must come after the
// release. m_open falls last: EngineOpen refuses until the closing is done.
void Engine::EngineClose() {
    if (!m_open.load(std::memory_order_acquire)) {
        return;
    }
    DeviceStopper stopper;
    {
        std::lock_guard lock(m_mutex);
        stopper = m_deviceStopper;
    }
    if (stopper) {
        stopper();
    }
    Stop();
    UnloadModule();
    m_open.store(false, std::memory_order_release);
}

// Starts the song from its beginning only out of Ready; when it is already Playing the call just
// lifts the pause.
void Engine::Play() {
    {
        std::lock_guard lock(m_mutex);
        if (m_status.load(std::memory_order_relaxed) == Ready && m_module.image) {
            ResetSong();
            // ResetSong turns the status to Idle when the song has no positions or its first one
            // names no pattern, and such a song must not be set Playing.
            if (m_status.load(std::memory_order_relaxed) == Ready) {
                m_status.store(Playing, std::memory_order_release);
            }
        }
    }
    m_paused.store(false, std::memory_order_release);
}

void Engine::Stop() {
    std::lock_guard lock(m_mutex);
    const int32_t status = m_status.load(std::memory_order_relaxed);
    if (status == Playing || status == Ready) {
        // Ready is stored before the reset, so that an Idle set by ResetSong for an unplayable
        // song stands.
        m_status.store(Ready, std::memory_order_release);
        ResetSong();
    }
}

void Engine::TogglePause() {
    // Only this (main) thread writes the flag, so read and write need not be one step.
    m_paused.store(!m_paused.load(std::memory_order_relaxed), std::memory_order_release);
}

// Jump targets are kept one below the position wanted, since ProcessTick adds 1. Storing the
// current position, say 5, therefore continues at 6, row 0, once the row now playing ends. From
// the last position it ends the song.
void Engine::Cue() {
    if (!IsPlaying()) {
        return;
    }
    m_player.jumpTarget.store(m_player.position.load(std::memory_order_relaxed), std::memory_order_relaxed);
    // The target is written before the flag, and the release here pairs with the acquiring
    // exchange in ProcessTick: whoever sees this flag also sees the target.
    m_player.pending.fetch_or(kPendingJump, std::memory_order_release);
}

void Engine::Review() {
    if (!IsPlaying()) {
        return;
    }
    const int32_t position = m_player.position.load(std::memory_order_relaxed);
    // From position 5 the target is 3, which lands on 4 after ProcessTick's + 1.
    m_player.jumpTarget.store(position > 0 ? position - 2 : position - 1, std::memory_order_relaxed);
    m_player.pending.fetch_or(kPendingJump, std::memory_order_release);
}

int32_t Engine::GetRow() const {
    return m_player.row.load(std::memory_order_relaxed);
}
int32_t Engine::GetPosition() const {
    return m_player.position.load(std::memory_order_relaxed);
}

int32_t Engine::GetSongLength() const {
    std::lock_guard lock(m_mutex);
    return m_module.songLength;
}

void Engine::SetMixRate(int32_t rate) {
    m_mixRate.store(std::max(rate, 0), std::memory_order_relaxed);
}
void Engine::SetReferenceRate(int32_t rate) {
    m_referenceRate.store(std::max(rate, 0), std::memory_order_relaxed);
}
void Engine::SetTempoPercent(int32_t percent) {
    m_tempoPercent.store(std::max(percent, 1), std::memory_order_relaxed);
}
void Engine::SetSwapChannels(bool swap) {
    m_swapChannels.store(swap, std::memory_order_relaxed);
}
void Engine::SetDeviceRate(int32_t rate) {
    m_deviceRate.store(std::max(rate, 0), std::memory_order_relaxed);
}

void Engine::SetChannelPan(int ch, int32_t code) {
    if (ch < 0 || ch >= kMaxChannels || code < PanMute || code > PanWide) {
        return;
    }
    m_scopes[ch].panCode.store(code, std::memory_order_relaxed);
}

int32_t Engine::ChannelPan(int ch) const {
    if (ch < 0 || ch >= kMaxChannels) {
        return PanMute;
    }
    return m_scopes[ch].panCode.load(std::memory_order_relaxed);
}

ChannelScope& Engine::Scope(int ch) {
    // A channel number out of range gets the nearest channel, so the reference names a real
    // record: -1 gives channel 0.
    return m_scopes[std::clamp(ch, 0, kMaxChannels - 1)];
}

void Engine::SetTickObserver(TickObserver observer) {
    std::lock_guard lock(m_mutex);
    m_tickObserver = std::move(observer);
}

void Engine::SetAnalyserTap(AnalyserTap tap, void* context) {
    std::lock_guard lock(m_mutex);
    m_analyserContext.store(context, std::memory_order_relaxed);
    m_analyserTap.store(tap, std::memory_order_relaxed);
}

void Engine::SilenceChannel(int c) {
    ChannelState& ch = m_channels[c];
    ch.sample = &m_module.samples[0];
    ch.sampleNumber = 0;
    ch.period = 0;
    ch.classic.tickEffect = TickNone;
    m_voices[c].playState = PlaySilent;
    TellVoice(c);
}

void Engine::ResetSong() {
    RestoreInvertedLoops();
    m_player.Clear();
    m_player.speed = 6;
    m_player.tempo = 250;
    const ModuleData& m = m_module;
    if (m.songLength <= 0) {
        m_status.store(Idle, std::memory_order_release);
    } else {
        // The chosen subsong's start (the first song's is position 0); in accurate mode the rows
        // earlier songs played end it.
        m_player.position.store(std::clamp(m_subsongStart, 0, m.songLength - 1), std::memory_order_relaxed);
        m_player.currentPatternNumber = m.order[std::clamp(m_subsongStart, 0, kOrderEntries - 1)];
        EnterPosition();
        SeedPlayedRows();
    }
    m_repeatsLeft = std::max(m_songRepeats.load(std::memory_order_relaxed), 0);
    for (int c = 0; c < kMaxChannels; ++c) {
        m_channels[c].ResetAccurate();
        SilenceChannel(c);
    }
    // Nothing sounds after a reset: the sample list must not show stale channels.
    for (auto& s : m_module.samples) {
        s.flags.fetch_and(~kSampleSoundingMask, std::memory_order_relaxed);
    }
    m_amiga.Reset();  // the song's sound starts from rest, the LED filter off (PlayerState)
    m_tickCounter = 0;
    m_songFrame.store(0, std::memory_order_relaxed);
    m_seekRequest.store(-1, std::memory_order_relaxed);  // a seek asked for in the song before is void
}

// Copies the pattern of the current position into the work area (or stops the song when the
// position names no pattern). A pattern missing from a short file plays as empty cells.
void Engine::EnterPosition() {
    ModuleData& m = m_module;
    const int32_t position = m_player.position.load(std::memory_order_relaxed);
    PlayerState& p = m_player;
    p.currentPatternNumber = m.order[std::clamp(position, 0, kOrderEntries - 1)];
    if (p.currentPatternNumber >= m.patternCount) {
        m_status.store(Idle, std::memory_order_release);
        return;
    }
    const uint8_t* source = m.patterns[p.currentPatternNumber];
    if (source != nullptr) {
        std::memcpy(p.currentPattern, source, static_cast<size_t>(m.patternSize));
    } else {
        std::memset(p.currentPattern, 0, sizeof p.currentPattern);
    }
    const int32_t number = p.currentPatternNumber & (kOrderEntries - 1);
    if (m_jumpGuards.guarded[number]) {
        const uint8_t* guard = m_jumpGuards.parameter[number];
        const int32_t cells = std::min(m.channelCount * kRowsPerPattern, kRowsPerPattern * kMaxChannels);
        for (int32_t i = 0; i < cells; ++i) {
            if (guard[i] != 0) {
                p.currentPattern[i * 4 + 3] = guard[i];
            }
        }
    }
}

void Engine::ComputeTickLength() {
    const int32_t tempo = m_player.tempo > 0 ? m_player.tempo : 250;
    const int32_t percent = std::max(m_tempoPercent.load(std::memory_order_relaxed), 1);
    const int32_t reference = m_referenceRate.load(std::memory_order_relaxed);
    // The same three numbers tick after tick: the divisions only when one of them changes.
    TickLengthMemo& memo = m_tickLengthMemo;
    if (memo.tempo != tempo || memo.percent != percent || memo.reference != reference) {
        // Frames in a tick: 44100 * 500 / 250 / 100 = 882, a fiftieth of a second at 125 BPM and
        // normal tempo. A percent of 200 halves it to 441. The product is taken in 64 bits, as a
        // high rate times 500 can pass the 32-bit range.
        const int64_t length = static_cast<int64_t>(reference) * 500 / tempo / percent;
        memo = {tempo, percent, reference, static_cast<int32_t>(std::clamp<int64_t>(length, 0, 1 << 30))};
    }
    m_tickLength = memo.length;
    m_tickCounter = 0;
}

// The row's F commands, once its channels have run: speed and tempo are independent, a row may
// set both (in different channels), and the last of each kind wins.
void Engine::ApplySpeedAndTempo() {
    PlayerState& p = m_player;
    // The flag is only read here and stays up until the row's last tick, so later ticks of the row
    // apply the same values again, with the same result. ProcessTick clears the flag and both
    // parameters together.
    if ((p.pending.load(std::memory_order_acquire) & kPendingSpeed) == 0) return;
    if (p.speedParameter != 0) p.speed = p.speedParameter;
    // Doubled to match the stored form: parameter 125 gives 250.
    if (p.tempoParameter != 0) p.tempo = p.tempoParameter * 2;
}

void Engine::ProcessTick() {
    ModuleData& m = m_module;
    const int channels = m.channelCount;
    PlayerState& p = m_player;
    if (p.tick == 0 && p.rowPass == 0) {
        // The mode is taken at each new row.
        const bool accurate = m_accurate.load(std::memory_order_relaxed);
        if (accurate != p.accurate) {
            SwitchMode(accurate);
        }
    }
    if (p.accurate) {
        AccurateProcessTick();
        return;
    }
    if (p.tick == 0) {
        for (int c = 0; c < channels; ++c) {
            RowProcessing(c);
        }
    } else {
        for (int c = 0; c < channels; ++c) {
            TickProcessing(c);
        }
    }
    ApplySpeedAndTempo();
    p.tick += 1;
    if (p.tick >= p.speed) {
        p.tick = 0;
        const int32_t pending = p.pending.exchange(0, std::memory_order_acquire);
        p.speedParameter = 0;
        p.tempoParameter = 0;
        int32_t position = p.position.load(std::memory_order_relaxed);
        int32_t row = p.row.load(std::memory_order_relaxed);
        bool positionChanged = true;
        if ((pending & kPendingJump) != 0) {
            position = p.jumpTarget.load(std::memory_order_relaxed) + 1;
            row = 0;
        } else if ((pending & kPendingBreak) != 0) {
            position += 1;
            row = p.breakRow;
        } else {
            row += 1;
            positionChanged = false;
            if (row > 63) {
                row = 0;
                position += 1;
                positionChanged = true;
            }
        }
        if (positionChanged) {
            // A Review from position 0 names -1 + 1 = 0; nothing lands before the first position.
            if (position < 0) {
                position = 0;
            }
            if (position >= m.songLength) {
                if (TakeRepeat()) {
                    // Again from the song's start, taking its jumps back as the first time.
                    position = m_subsongStart;
                    m_jumpGuards.Clear();
                } else {
                    position = 0;
                    m_status.store(Ready, std::memory_order_release);
                }
            }
            p.position.store(position, std::memory_order_relaxed);
            p.row.store(row, std::memory_order_relaxed);
            EnterPosition();
        } else {
            p.row.store(row, std::memory_order_relaxed);
        }
        p.rowCellIndex = row * m.channelCount;
    }
    RecomputeSteps();
}

// Bxx continues at position xx. A jump back (to this position or before it) is taken once: later
// passes read the cell's parameter as position + 1 (m_jumpGuards), so they go on and the song can
// end.
void Engine::RecordJump(int channel, int32_t parameter) {
    PlayerState& p = m_player;
    const int32_t position = p.position.load(std::memory_order_relaxed);
    p.jumpTarget.store(parameter - 1, std::memory_order_relaxed);
    p.pending.fetch_or(kPendingJump, std::memory_order_relaxed);
    if (parameter <= position) {
        const int32_t number = p.currentPatternNumber & (kOrderEntries - 1);
        const int32_t cell = p.rowCellIndex + channel;
        // A pattern missing from a short file plays as empty cells: no jump stands there.
        if (m_module.patterns[number] != nullptr && cell >= 0 && cell < kRowsPerPattern * kMaxChannels) {
            m_jumpGuards.parameter[number][cell] = static_cast<uint8_t>(std::min(position + 1, 255));
            m_jumpGuards.guarded[number] = true;
            m_jumpGuards.any = true;
        }
    }
}

void Engine::RecordBreak(int32_t parameter) {
    // Rows beyond 63 do not exist: such a break continues at row 0 of the next position.
    int32_t row = (parameter / 16) * 10 + (parameter % 16);
    if (row > 63) {
        row = 0;
    }
    m_player.breakRow = row;
    m_player.pending.fetch_or(kPendingBreak, std::memory_order_relaxed);
}

void Engine::RecordSpeed(int32_t parameter) {
    // The last of each kind on the row wins; F00 sets neither.
    if (parameter >= 32) {
        m_player.tempoParameter = parameter;
    } else if (parameter > 0) {
        m_player.speedParameter = parameter;
    }
    m_player.pending.fetch_or(kPendingSpeed, std::memory_order_relaxed);
}

// Steps the song by one tick without mixing. False means it was not playing or this tick ended it;
// the tick length is then not renewed.
bool Engine::AdvanceTickOnly() {
    std::lock_guard lock(m_mutex);
    if (!m_module.image || m_status.load(std::memory_order_relaxed) != Playing) {
        return false;
    }
    ProcessTick();
    if (m_status.load(std::memory_order_relaxed) != Playing) {
        return false;
    }
    ComputeTickLength();
    return true;
}

}  // namespace rdl
