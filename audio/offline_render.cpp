#include "audio/offline_render.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "audio/fade.h"
#include "engine/output_rules.h"

namespace rdl {

std::string LoadErrorText(const std::string& name, int32_t status, const std::string& reason) {
    std::string text = reason;
    if (text.empty()) {
        text = "bad module";
        if (status == FileError)
            text = "file error";
        else if (status == NoMemory)
            text = "out of memory";
    }
    return "Error loading MOD file \"" + name + "\": " + text;
}

OfflineRender::OfflineRender(const RenderOptions& options)
    : m_options(options), m_engine(std::make_unique<SongSlot>()) {
    m_options.pan.resize(kMaxChannels, PanLetterOfCode(PanMute));
}

bool OfflineRender::Open() {
    const RenderOptions& o = m_options;
    m_writer.SelectFormat(o.bits, o.channels);
    m_writer.SetSampleRate(o.rate);
    m_bytesPerFrame = o.bits / 8 * o.channels;
    m_bufferSize =
        static_cast<size_t>(std::max(OutputWriter::BufferSizeFor(o.rate, o.bits, o.channels, kRenderBufferDivisor), 0));
    m_buffer.assign(m_bufferSize * static_cast<size_t>(m_batchBuffers), 0);
    m_byteLimit = std::llround(o.maxSeconds * o.rate) * m_bytesPerFrame;

    // The device this engine "starts" is this object: it only has to know its rate.
    SongSlot* engine = m_engine.get();
    const int32_t rate = o.rate;
    m_engine->SetDeviceStarter([engine, rate](int32_t, int32_t, int32_t) {
        engine->SetDeviceRate(rate);
        return true;
    });
    m_engine->EngineOpen(o.rate, o.bits, o.channels);
    // The place in the batch where the last tick of the song was run: the device buffer holding
    // it is the last one the song fills.
    m_engine->SetEndObserver([this] {
        if (m_filling && m_songEndByte < 0) m_songEndByte = m_writer.WritePos() - m_buffer.data();
    });

    // Volume comes first in the settings load; it acts on the writers and the device stage.
    m_writer.SetSoftGain(SoftGainForVolume(o.volume));
    m_deviceStage.SetBits(o.bits);
    m_deviceStage.SetLevel(DeviceLevelForVolume(o.volume));
    m_engine->ApplySettings(o);
    const std::array<int32_t, ToneFeatureCount> toneLevels{o.treble, o.bass, o.reverb, o.chorus};
    if (toneLevels != ToneStage::kFlatLevels) {
        m_tone = std::make_unique<ToneStage>();
        m_tone->SetFormat(o.rate, o.bits, o.channels);
        m_deviceStage.SetTone(*m_tone);
        for (int i = 0; i < ToneFeatureCount; ++i) m_tone->SetLevel(i, toneLevels[static_cast<size_t>(i)]);
    }
    m_openError.clear();
    if (!m_engine->LoadModule(o.modulePath)) return false;
    for (const int32_t sample : o.mutedSamples) m_engine->ToggleSampleMute(sample);  // a loaded song has none muted
    // The first song is the one play from the start reaches: nothing to choose.
    if (o.subsong != 1 && !m_engine->SelectSubsong(o.subsong - 1)) {
        const auto count = m_engine->ScanSubsongs(std::llround(o.maxSeconds * m_engine->MixRate())).size();
        m_openError = "\"" + o.modulePath + "\" has no subsong " + std::to_string(o.subsong) + " (it has " +
                      std::to_string(count) + ")";
        return false;
    }
    return true;
}

std::string OfflineRender::OpenError() const {
    if (!m_openError.empty()) return m_openError;
    return LoadErrorText(m_options.modulePath, m_engine->Status(), m_engine->LoadError());
}

void OfflineRender::Start() {
    const RenderOptions& o = m_options;
    const int32_t mixRate = std::max(m_engine->MixRate(), 1);
    // The scan leaves the song at its start, so it comes before the start is sought.
    int64_t songFrames = 0;
    if (o.fadeSeconds > 0.0) {
        const auto mixedLimit = static_cast<int64_t>(std::ceil((o.startSeconds + o.maxSeconds) * mixRate)) + 1;
        songFrames = std::max<int64_t>(m_engine->ScanSongFrames(mixedLimit), 0);
    }
    m_engine->Play();
    if (o.startSeconds > 0.0) {
        const int64_t target = std::llround(o.startSeconds * mixRate);
        m_startFrame = std::max<int64_t>(m_engine->SeekTo(target), 0);
    }
    if (o.fadeSeconds > 0.0) {
        // The output ends with the song (its repeats counted) or at the limit, whichever is first;
        // it begins where the seek landed.
        const int64_t limitFrames = std::llround(o.maxSeconds * o.rate);
        const int64_t songOutput = std::max<int64_t>(songFrames - m_startFrame, 0) * o.rate / mixRate;
        m_fadeEnd = std::min(songOutput, limitFrames);
        m_fadeBegin = std::max<int64_t>(m_fadeEnd - std::llround(o.fadeSeconds * o.rate), 0);
    }
}

// Linear in amplitude: the level falls from full at the fade's beginning to nothing at the end
// of the output, and what follows (the rest of the last buffer) stays silent.
void OfflineRender::FadeOut(uint8_t* data, size_t bytes) const {
    if (m_fadeEnd <= m_fadeBegin) return;
    const int32_t values = m_options.channels;
    const bool wide = m_options.bits == 16;
    const int64_t first = m_bytesWritten / m_bytesPerFrame;
    const auto frames = static_cast<int64_t>(bytes) / m_bytesPerFrame;
    const int64_t span = m_fadeEnd - m_fadeBegin;
    for (int64_t i = std::max<int64_t>(m_fadeBegin - first, 0); i < frames; ++i) {
        const int64_t left = std::clamp<int64_t>(m_fadeEnd - (first + i), 0, span);
        FadeFrame(data + i * m_bytesPerFrame, values, wide, left, span);
    }
}

size_t OfflineRender::NextBuffer() {
    if (m_finished || m_bytesWritten >= m_byteLimit || m_engine->Status() != Playing) {
        m_finished = true;
        return 0;
    }
    const auto size = static_cast<int64_t>(m_bufferSize);
    if (size <= 0) {
        m_finished = true;
        return 0;
    }
    // No more buffers than the limit takes.
    const int64_t left = m_byteLimit - m_bytesWritten;
    const auto buffers = std::clamp<int64_t>((left + size - 1) / size, 1, m_batchBuffers);
    uint8_t* begin = m_buffer.data();
    m_songEndByte = -1;
    m_filling = true;
    const bool filled = m_engine->FillBuffer(m_writer, begin, begin + buffers * size);
    m_filling = false;
    int64_t kept = buffers;
    if (!filled) {
        // A renderer that stops making progress ends the song rather than the program: the
        // buffer where it stalled is dropped, those before it are whole.
        kept = (m_writer.WritePos() - begin) / size;
        m_finished = true;
    } else if (m_songEndByte >= 0) {
        kept = std::min(kept, m_songEndByte / size + 1);
    }
    for (int64_t k = 0; k < kept; ++k) {
        m_deviceStage.Process(begin + k * size, m_bufferSize);  // untouched at level 100 and the flat tone levels
    }
    const auto bytes = static_cast<size_t>(std::min(kept * size, left));
    FadeOut(begin, bytes);
    m_bytesWritten += static_cast<int64_t>(bytes);
    return bytes;
}

}  // namespace rdl
