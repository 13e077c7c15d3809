// The program's fixed names.
#pragma once

#include "rondelay_version.h"

namespace rdl {

// The version is the build's own (the project's, in CMakeLists.txt).
constexpr const char* ProgramTitle = "Rondelay/2 (alpha) - v" RONDELAY_VERSION;
constexpr const char* ProgramTitlePrefix = "Rondelay/2 (alpha) - ";
constexpr const char* ApplicationName = "Rondelay";

}  // namespace rdl
