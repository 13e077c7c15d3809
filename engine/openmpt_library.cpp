/*
 * Opens libopenmpt at run time, looks up its calls by name and hands out one shared table of
 * pointers. The first LoadOpenMptLibrary call does the work through Load and ResolveAll, and its
 * outcome, good or bad, is kept, so a failed load is not tried again. The extension list is built
 * on top of that table and is cached in the same way.
 */
#include "engine/openmpt_library.h"

#include <cctype>

#include "engine/run_time_library.h"

namespace rdl {
namespace {

// The && chain stops at the first name that cannot be found, so the error left in e belongs to
// that name. One missing call makes the whole library count as not loaded.
bool ResolveAll(void* handle, const char* soname, OpenMptLibrary& l, std::string& e) {
    // The auto& parameter takes each member with its own function pointer type, so one lambda
    // serves all signatures.
    const auto r = [&](const char* name, auto& function) {
        return ResolveRunTimeCall(handle, soname, name, function, e);
    };
    return r("openmpt_get_supported_extensions", l.supportedExtensions) && r("openmpt_free_string", l.freeString) &&
           r("openmpt_module_ext_create_from_memory", l.createExt) && r("openmpt_module_ext_destroy", l.destroyExt) &&
           r("openmpt_module_ext_get_module", l.extModule) && r("openmpt_module_ext_get_interface", l.extInterface) &&
           r("openmpt_error_string", l.errorString) && r("openmpt_module_select_subsong", l.selectSubsong) &&
           r("openmpt_module_get_selected_subsong", l.selectedSubsong) &&
           r("openmpt_module_get_num_subsongs", l.subsongCount) &&
           r("openmpt_module_set_repeat_count", l.setRepeatCount) &&
           r("openmpt_module_get_duration_seconds", l.durationSeconds) &&
           r("openmpt_module_set_position_seconds", l.setPositionSeconds) &&
           r("openmpt_module_get_position_seconds", l.positionSeconds) &&
           r("openmpt_module_set_position_order_row", l.setPositionOrderRow) &&
           r("openmpt_module_set_render_param", l.setRenderParam) &&
           r("openmpt_module_read_interleaved_stereo", l.readInterleavedStereo) &&
           r("openmpt_module_get_metadata", l.metadata) && r("openmpt_module_get_current_order", l.currentOrder) &&
           r("openmpt_module_get_current_row", l.currentRow) &&
           r("openmpt_module_get_current_channel_vu_mono", l.channelVuMono) &&
           r("openmpt_module_get_num_channels", l.channelCount) && r("openmpt_module_get_num_orders", l.orderCount) &&
           r("openmpt_module_get_num_patterns", l.patternCount) &&
           r("openmpt_module_get_num_instruments", l.instrumentCount) &&
           r("openmpt_module_get_num_samples", l.sampleCount) &&
           r("openmpt_module_get_instrument_name", l.instrumentName) &&
           r("openmpt_module_get_sample_name", l.sampleName) && r("openmpt_module_get_order_pattern", l.orderPattern) &&
           r("openmpt_module_get_pattern_num_rows", l.patternRows) &&
           r("openmpt_module_format_pattern_row_channel", l.formatCell) &&
           r("openmpt_module_ctl_set_boolean", l.ctlSetBoolean) &&
           r("openmpt_module_ctl_set_integer", l.ctlSetInteger) &&
           r("openmpt_module_ctl_set_floatingpoint", l.ctlSetFloatingPoint) &&
           r("openmpt_module_ctl_set_text", l.ctlSetText);
}

struct Loaded {
    OpenMptLibrary library;
    bool ok = false;
    std::string error;
};

// ok stays false when the library does not open or a name is missing; error then holds the reason
// for later callers.
Loaded Load() {
    Loaded loaded;
    void* handle = OpenRunTimeLibrary(kOpenMptSoname, loaded.error);
    if (handle != nullptr) loaded.ok = ResolveAll(handle, kOpenMptSoname, loaded.library, loaded.error);
    return loaded;
}

std::vector<std::string> ReadExtensions() {
    std::vector<std::string> list;
    std::string error;
    const OpenMptLibrary* l = LoadOpenMptLibrary(error);
    if (l == nullptr) return list;
    const char* text = l->supportedExtensions();
    if (text == nullptr) return list;
    std::string current;
    // Splits on ';' and treats the closing zero as one more separator, so the last entry is kept
    // too: "xm;IT" gives "xm" and "it". Empty entries are dropped.
    for (const char* p = text;; ++p) {
        if (*p == ';' || *p == '\0') {
            if (!current.empty()) list.push_back(current);
            current.clear();
            if (*p == '\0') break;
        } else {
            current += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        }
    }
    // The text belongs to the library and goes back through its own free call, after the last read
    // of it.
    l->freeString(text);
    return list;
}

}  // namespace

const OpenMptLibrary* LoadOpenMptLibrary(std::string& error) {
    // A function-local static is initialised once even when several threads arrive together; the
    // others wait for the result.
    static const Loaded loaded = Load();
    if (!loaded.ok) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.library;
}

const std::vector<std::string>& OpenMptExtensions() {
    static const std::vector<std::string> extensions = ReadExtensions();
    return extensions;
}

}  // namespace rdl
