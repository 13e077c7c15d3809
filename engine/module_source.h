#pragma once
// What a module name stands for, read into memory: a plain module file, or the module that a
// packed file or an "archive.zip/inner.mod" name holds.

#include <string>

#include "engine/module_file.h"

namespace rdl {

// Ready with the module's bytes, or the engine status (FileError, BadModule, NoMemory) and why.
int32_t ReadModuleSource(const std::string& name, ModuleBytes& out, std::string& reason);

}  // namespace rdl
