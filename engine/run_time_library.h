// Libraries opened at run time (dlopen) instead of linked, so that a program pays for mapping
// them only once it needs them; their calls are looked up by name.
#pragma once

#include <string>

namespace rdl {

// Opens the library by its soname. It stays loaded for the program's life: the calls handed out
// may be used from any thread at any time. nullptr with the loader's reason in error.
void* OpenRunTimeLibrary(const char* soname, std::string& error);

// One call of an opened library; nullptr with "<soname> has no <name>" in error.
void* FindRunTimeCall(void* library, const char* soname, const char* name, std::string& error);

template <typename F>
bool ResolveRunTimeCall(void* library, const char* soname, const char* name, F& function, std::string& error) {
    function = reinterpret_cast<F>(FindRunTimeCall(library, soname, name, error));
    return function != nullptr;
}

}  // namespace rdl
