/*
 * Tries the name as packed first and falls back to the plain reader only when UnpackModule answers
 * NotPacked; either way success fills the same ModuleBytes.
 */
#include "engine/module_source.h"

#include "engine/engine_types.h"
#include "engine/packed.h"

namespace rdl {

int32_t ReadModuleSource(const std::string& name, ModuleBytes& out, std::string& reason) {
    UnpackedModule unpacked;
    switch (UnpackModule(name, unpacked, reason)) {
        case UnpackResult::NotPacked:
            return ReadModuleFile(name, out, reason);
        case UnpackResult::Failed:
            // Failed carries no status, so the exact text set in packed.cpp decides; rewording it
            // there would turn NoMemory into BadModule.
            return reason == "out of memory" ? NoMemory : BadModule;
        case UnpackResult::Unpacked:
            break;
    }
    if (unpacked.size < kMinModuleFileSize) {
        reason = "file too small for a MOD module";
        return FileError;
    }
    out.size = ModuleExtent(unpacked.bytes.get(), unpacked.size);
    out.fileSize = static_cast<int64_t>(unpacked.size);
    out.bytes = std::move(unpacked.bytes);
    return Ready;
}

}  // namespace rdl
