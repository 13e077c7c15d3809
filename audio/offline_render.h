#pragma once
// The offline path of the player: an engine opened with the device format, the sound settings
// record handed over, and the song rendered buffer by buffer through the
// output writers exactly as the live mixing thread fills the device's ring.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/device_stage.h"
#include "audio/render_options.h"
#include "audio/tone_stage.h"
#include "engine/song_slot.h"
#include "engine/writers.h"

namespace rdl {

// The live device keeps buffers of 1/32 s unless the stutter fix is chosen.
constexpr int32_t kRenderBufferDivisor = 32;
// Device buffers the offline render fills in one call of the engine: a stretch of mixing is then
// cut only at every sixteenth buffer's end, not at each one. The bytes stay those of buffers filled
// one by one (nothing changes the settings between them offline).
constexpr int32_t kRenderBatchBuffers = 16;

// The text a failed load prints: Error loading MOD file "NAME": reason. The engine's reason
// (Engine::LoadError) when there is one, else the status's general one.
std::string LoadErrorText(const std::string& name, int32_t status, const std::string& reason = {});

class OfflineRender {
public:
    explicit OfflineRender(const RenderOptions& options);

    // Opens the engine with the device format, applies the settings, loads the module and
    // chooses its subsong. False when the module did not load or lacks the subsong (OpenError).
    bool Open();
    // The one-line reason the last Open failed.
    std::string OpenError() const;
    // Starts the song (Play), at the tick at or before --start when one was given.
    void Start();
    // Mixed frames of the song before the first frame rendered (0 without --start).
    int64_t StartFrame() const { return m_startFrame; }

    // Renders the next buffers of the song (up to the batch). Returns the number of bytes of
    // Buffer() to write: 0 once the song has ended (the buffer in which it ended is returned
    // whole, finishing in silence) or the output limit of maxSeconds has been reached (the last
    // piece is cut to it).
    size_t NextBuffer();
    const uint8_t* Buffer() const { return m_buffer.data(); }
    // The size of one device buffer; NextBuffer returns whole ones (but for the cut at the limit).
    size_t BufferSize() const { return m_bufferSize; }
    // Device buffers rendered per NextBuffer call (at least 1); set before Open.
    void SetBatchBuffers(int32_t buffers) { m_batchBuffers = buffers > 1 ? buffers : 1; }

    Song& GetSong() { return *m_engine; }
    int32_t Status() const { return m_engine->Status(); }
    int64_t BytesWritten() const { return m_bytesWritten; }
    int64_t FramesWritten() const { return m_bytesWritten / m_bytesPerFrame; }
    int32_t BytesPerFrame() const { return m_bytesPerFrame; }
    const RenderOptions& Options() const { return m_options; }

private:
    RenderOptions m_options;
    std::unique_ptr<SongSlot> m_engine;
    OutputWriter m_writer;
    // The device's tone controls; made only for levels other than the flat ones, where the stage
    // would leave every byte as it is (its delay memory costs a start-up of its own).
    std::unique_ptr<ToneStage> m_tone;
    DeviceStage m_deviceStage;      // its volume, then m_tone, as the live device has them
    std::vector<uint8_t> m_buffer;  // m_batchBuffers device buffers
    size_t m_bufferSize = 0;
    int32_t m_batchBuffers = kRenderBatchBuffers;
    bool m_filling = false;
    int64_t m_songEndByte = -1;  // where in m_buffer the song ended during the last fill; -1: it did not
    int32_t m_bytesPerFrame = 4;
    int64_t m_byteLimit = 0;
    int64_t m_bytesWritten = 0;
    bool m_finished = false;
    int64_t m_startFrame = 0;
    std::string m_openError;  // set when the module loaded but lacks the subsong asked for
    // The fade at the end: output frames from the start of the render where it begins and where
    // the output ends; none when the end is not after the beginning.
    int64_t m_fadeBegin = 0;
    int64_t m_fadeEnd = 0;
    void FadeOut(uint8_t* data, size_t bytes) const;
};

}  // namespace rdl
