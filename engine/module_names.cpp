/*
 * Judges file names by their extension against a list that another part of the program supplies.
 * The list sits in one mutex-guarded object, is filled from the source on first need and is
 * emptied again when a new source is set.
 */
#include "engine/module_names.h"

#include <cctype>
#include <mutex>

namespace rdl {
namespace {

struct ExtensionList {
    std::mutex mutex;
    std::function<std::vector<std::string>()> source;
    std::vector<std::string> extensions;
    bool asked = false;
};

ExtensionList& List() {
    static ExtensionList list;
    return list;
}

}  // namespace

void SetOtherModuleExtensionSource(std::function<std::vector<std::string>()> source) {
    ExtensionList& list = List();
    std::lock_guard lock(list.mutex);
    list.source = std::move(source);
    list.extensions.clear();
    list.asked = false;
}

const std::vector<std::string>& OtherModuleExtensions() {
    ExtensionList& list = List();
    std::lock_guard lock(list.mutex);
    if (!list.asked && list.source) {
        // Set before the call, so an empty answer is not asked for again. The source runs under
        // the mutex and must not call back into these functions.
        list.asked = true;
        for (const std::string& e : list.source()) {
            if (!e.empty() && e != "mod") list.extensions.push_back(e);
        }
    }
    return list.extensions;
}

bool IsOtherModuleFileName(std::string_view fileName) {
    // Only the last dot counts: "a.b.XM" gives "xm", while "song" and "song." are refused.
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot + 1 >= fileName.size()) return false;
    std::string extension;
    for (const char c : fileName.substr(dot + 1))
        extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "mod") return false;
    for (const std::string& e : OtherModuleExtensions()) {
        if (e == extension) return true;
    }
    return false;
}

}  // namespace rdl
