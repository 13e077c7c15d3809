#include "engine/song_slot.h"

namespace rdl {

SongSlot::SongSlot() : m_active(&m_engine) {}

SongSlot::~SongSlot() = default;

OpenMptSong& SongSlot::Other() {
    if (!m_other) {
        m_other = std::make_unique<OpenMptSong>();
        m_other->SetAnalyserTap(m_tap, m_tapContext);
        m_other->SetEndObserver(m_endObserver);
        if (m_engine.IsOpen()) {
            // The device runs already (the engine started it): this song only learns its format.
            m_other->EngineOpen(m_openFormat[0], m_openFormat[1], m_openFormat[2]);
            m_other->SetDeviceRate(m_engine.DeviceRate());
        }
        if (m_settingsApplied) m_other->ApplySettings(m_settings);
    }
    return *m_other;
}

bool SongSlot::EngineOpen(int32_t rate, int32_t bits, int32_t channels) {
    m_openFormat[0] = rate;
    m_openFormat[1] = bits;
    m_openFormat[2] = channels;
    if (!m_engine.EngineOpen(rate, bits, channels)) return false;
    if (m_other) {
        m_other->EngineOpen(rate, bits, channels);
        m_other->SetDeviceRate(m_engine.DeviceRate());
    }
    return true;
}

void SongSlot::EngineClose() {
    if (m_other) m_other->EngineClose();
    m_engine.EngineClose();
}

void SongSlot::SetDeviceRate(int32_t rate) {
    m_engine.SetDeviceRate(rate);
    if (m_other) m_other->SetDeviceRate(rate);
}

void SongSlot::ApplySettings(const SoundSettings& settings) {
    m_settings = settings;
    m_settingsApplied = true;
    m_engine.ApplySettings(settings);
    if (m_other) m_other->ApplySettings(settings);
}

void SongSlot::SetChannelPan(int ch, int32_t code) {
    // A pan is an option: both kinds keep it.
    m_engine.SetChannelPan(ch, code);
    if (m_other) m_other->SetChannelPan(ch, code);
}

bool SongSlot::LoadModule(const std::string& path) {
    m_loadError.clear();
    if (m_engine.LoadModule(path)) {
        m_active.store(&m_engine, std::memory_order_release);
        if (m_other) m_other->UnloadModule();
        return true;
    }
    // Only a file the engine read and found no MOD (or too short for one) may be another
    // format; a file that cannot be read at all is not tried again.
    const std::string reason = m_engine.LoadError();
    const bool mayBeOther = m_engine.Status() == BadModule || reason == "file too small for a MOD module";
    if (!mayBeOther) {
        m_active.store(&m_engine, std::memory_order_release);
        if (m_other) m_other->UnloadModule();
        return false;
    }
    OpenMptSong& other = Other();
    if (other.LoadModule(path)) {
        // A MOD (ProTracker's or a Soundtracker's) stays the engine's, even one the library would
        // play: the engine's refusal holds. Only one with more channels than it mixes goes on.
        const std::string type = other.ModuleMetadata("type");
        if ((type != "mod" && type != "stk") || other.GetChannelCount() > kMaxChannels) {
            m_active.store(&other, std::memory_order_release);
            return true;
        }
        other.UnloadModule();
        m_active.store(&m_engine, std::memory_order_release);
        return false;
    }
    m_active.store(&m_engine, std::memory_order_release);
    const std::string otherReason = other.LoadError();
    if (other.Status() == FileError) {
        // The library is missing: both reasons, the second naming the package.
        m_loadError = reason + "; " + otherReason;
    } else if (reason.rfind("not a MOD file (", 0) == 0 || reason == "file too small for a MOD module") {
        // The engine saw another format's signature: the library's judgement of it counts.
        m_loadError = otherReason;
    } else {
        m_loadError = reason;
    }
    return false;
}

void SongSlot::UnloadModule() {
    m_engine.UnloadModule();
    if (m_other) m_other->UnloadModule();
    m_active.store(&m_engine, std::memory_order_release);
}

std::string SongSlot::LoadError() const {
    return m_loadError.empty() ? Active().LoadError() : m_loadError;
}

void SongSlot::SetAnalyserTap(Engine::AnalyserTap tap, void* context) {
    m_tap = tap;
    m_tapContext = context;
    m_engine.SetAnalyserTap(tap, context);
    if (m_other) m_other->SetAnalyserTap(tap, context);
}

void SongSlot::SetEndObserver(std::function<void()> observer) {
    m_endObserver = observer;
    if (observer) {
        m_engine.SetTickObserver([observer](const Engine& e) {
            if (e.Status() != Playing) observer();
        });
    } else {
        m_engine.SetTickObserver(nullptr);
    }
    if (m_other) m_other->SetEndObserver(observer);
}

}  // namespace rdl
