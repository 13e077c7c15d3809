// The names of modules of the other formats (those played through libopenmpt): which extensions
// a file may show. The list comes from the library, which is opened only when a name that is no
// MOD's is first judged, so a list of MOD files never opens it. Plain C++, no Qt.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rdl {

// Where the extensions come from (lower case, no dot: "xm", "it"...); asked once, on first need.
// Set at start-up, before any name is judged; without a source there are none.
void SetOtherModuleExtensionSource(std::function<std::vector<std::string>()> source);
// The extensions, asking the source the first time.
const std::vector<std::string>& OtherModuleExtensions();
// A file name ending in one of them (any case), other than ".mod".
bool IsOtherModuleFileName(std::string_view fileName);

}  // namespace rdl
