// Placeholder bodies while the engine is being written.
#include "audio/writers.h"
#include "engine/engine.h"

namespace rdl {

// The members keep the initial values given in the class. The pitch numerators are therefore all
// 0, and SetFrequency yields 0 for every period.
Engine::Engine() {}
Engine::~Engine() {}
void Engine::SetDeviceStarter(DeviceStarter s) { m_deviceStarter = std::move(s); }
void Engine::SetDeviceStopper(DeviceStopper s) { m_deviceStopper = std::move(s); }
// Fails without calling the stored device starter and leaves m_open alone, so IsOpen stays false.
bool Engine::EngineOpen(int32_t, int32_t, int32_t) { return false; }
void Engine::EngineClose() {}
// Both loaders report failure without touching m_status, so Status keeps returning 0.
bool Engine::LoadModule(const std::string&) { return false; }
bool Engine::LoadModuleFromMemory(const uint8_t*, size_t) { return false; }
void Engine::UnloadModule() {}
std::string Engine::ModuleDescription() const { return {}; }
void Engine::SetModuleDescription(const std::string&) {}
std::string Engine::GetModuleTitle() const { return {}; }
std::string Engine::GetSampleName(int) const { return {}; }
int32_t Engine::GetChannelCount() const { return 0; }
int32_t Engine::GetPatternCount() const { return 0; }
int32_t Engine::GetSampleCount() const { return 0; }
bool Engine::IsPlaying() const { return false; }
bool Engine::SampleIsSounding(int) const { return false; }
bool Engine::SampleIsAudible(int) const { return false; }
bool Engine::SampleHasData(int) const { return false; }
void Engine::ToggleSampleMute(int) {}
void Engine::Play() {}
void Engine::Stop() {}
void Engine::TogglePause() {}
void Engine::Cue() {}
void Engine::Review() {}
int32_t Engine::GetRow() const { return 0; }
int32_t Engine::GetPosition() const { return 0; }
int32_t Engine::GetSongLength() const { return 0; }
// The setters drop their argument, so the getters defined in the class go on returning the initial
// values: 0 for MixRate, 100 for TempoPercent.
void Engine::SetMixRate(int32_t) {}
void Engine::SetReferenceRate(int32_t) {}
void Engine::SetTempoPercent(int32_t) {}
void Engine::SetSwapChannels(bool) {}
void Engine::SetNonlinear(bool) {}
void Engine::SetChannelPan(int, int32_t) {}
int32_t Engine::ChannelPan(int) const { return 0; }
void Engine::SetNtsc(bool) {}
void Engine::SetEchoVolume(int32_t) {}
void Engine::SetEchoDelay(int32_t) {}
int32_t Engine::GetEchoVolume() const { return 0; }
int32_t Engine::GetEchoDelay() const { return 0; }
void Engine::SetPhasedAudio(int32_t, bool) {}
void Engine::SetDeviceRate(int32_t) {}
// Writes nothing, so a caller that repeats the call until its buffer is full makes no progress.
void Engine::Render(OutputWriter&) {}
void Engine::RenderReference(OutputWriter&) {}
// The mask wraps the index instead of rejecting it: 8 gives scope 0 and -1 gives scope 7.
ChannelScope& Engine::Scope(int ch) { return m_scopes[ch & 7]; }
void Engine::SetAnalyserTap(AnalyserTap, void*) {}
int64_t Engine::ScanSongFrames(int64_t) { return -1; }
// False means the song is not playing, so a loop that steps through ticks ends at once.
bool Engine::AdvanceTickOnly() { return false; }

}  // namespace rdl
