// Helpers shared by the engine tests: load a built module, open the engine without a device,
// render buffers through a writer, step the song tick by tick.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "engine/writers.h"
#include "tests/support/module_builder.h"

namespace rdl::test {

inline bool LoadBuilt(Engine& engine, const ModuleBuilder& builder) {
    const std::vector<uint8_t> bytes = builder.Build();
    return engine.LoadModuleFromMemory(bytes.data(), bytes.size());
}

// Opens the engine at `rate` (no device) and sets the device rate the writers and echo use.
inline void OpenAt(Engine& engine, int32_t rate = 44100) {
    engine.EngineOpen(rate, 16, 2);
    engine.SetDeviceRate(rate);
}

struct Rendered {
    std::vector<uint8_t> bytes;
    std::vector<int8_t> analyser;
};

inline void CollectAnalyser(void* context, const int8_t* values, int count, int32_t) {
    auto* out = static_cast<std::vector<int8_t>*>(context);
    out->insert(out->end(), values, values + count);
}

// Renders `buffers` buffers of `bufferBytes` each, the way the mixing thread drives Render.
inline Rendered RenderBuffers(Engine& engine, OutputWriter& writer, int buffers, int bufferBytes, bool reference) {
    Rendered out;
    engine.SetAnalyserTap(&CollectAnalyser, &out.analyser);
    out.bytes.assign(static_cast<size_t>(buffers) * static_cast<size_t>(bufferBytes), 0);
    for (int i = 0; i < buffers; ++i) {
        uint8_t* begin = out.bytes.data() + static_cast<size_t>(i) * static_cast<size_t>(bufferBytes);
        EXPECT_TRUE(engine.FillBuffer(writer, begin, begin + bufferBytes,
                                      reference ? RenderPath::Reference : RenderPath::Fast));
    }
    engine.SetAnalyserTap(nullptr, nullptr);
    return out;
}

// 16-bit stereo frames of a rendering as (left, right) pairs.
inline std::vector<std::pair<int, int>> Frames16(const std::vector<uint8_t>& bytes) {
    std::vector<std::pair<int, int>> frames;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        frames.emplace_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)),
                            static_cast<int16_t>(bytes[i + 2] | (bytes[i + 3] << 8)));
    }
    return frames;
}

// A sample of `length` bytes of one constant value.
inline SampleDef ConstantSample(int length, int value, int volume = 64) {
    SampleDef s;
    s.name = "constant";
    s.data = ModuleBuilder::Constant(length, value);
    s.volume = volume;
    return s;
}

inline SampleDef LoopedSample(std::vector<int8_t> data, int loopStart, int loopLength, int volume = 64) {
    SampleDef s;
    s.name = "looped";
    s.data = std::move(data);
    s.loopStart = loopStart;
    s.loopLength = loopLength;
    s.volume = volume;
    return s;
}

}  // namespace rdl::test
