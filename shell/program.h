// The program's fixed names.
#pragma once

namespace rdl {

constexpr const char* ProgramTitle = "Rondelay/2 (alpha) - v0.38";
constexpr const char* ProgramTitlePrefix = "Rondelay/2 (alpha) - ";
constexpr const char* ApplicationName = "Rondelay";

}  // namespace rdl
