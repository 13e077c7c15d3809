/*
 * Wraps the dynamic loader: a failed open or lookup returns null and puts its text in error, which
 * a success leaves as it was.
 */
#include "engine/run_time_library.h"

#include <dlfcn.h>

namespace rdl {

void* OpenRunTimeLibrary(const char* soname, std::string& error) {
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // Reading dlerror also clears it, so its answer is kept.
        const char* reason = dlerror();
        error = reason != nullptr ? reason : std::string("cannot load ") + soname;
    }
    return library;
}

void* FindRunTimeCall(void* library, const char* soname, const char* name, std::string& error) {
    void* call = dlsym(library, name);
    if (call == nullptr) error = std::string(soname) + " has no " + name;
    return call;
}

}  // namespace rdl
