// libopenmpt, loaded when the first module that is no MOD is opened rather than when the program
// starts: a MOD player, the renderer of MOD files and `--info` never map it. Its header is used
// for the types; every call goes through the pointers looked up here.
#pragma once

#include <libopenmpt/libopenmpt.h>
#include <libopenmpt/libopenmpt_ext.h>

#include <string>
#include <vector>

namespace rdl {

// The libopenmpt calls the second kind of song uses.
struct OpenMptLibrary {
    decltype(&openmpt_get_supported_extensions) supportedExtensions = nullptr;
    decltype(&openmpt_free_string) freeString = nullptr;
    decltype(&openmpt_log_func_silent) logSilent = nullptr;
    decltype(&openmpt_error_func_ignore) errorIgnore = nullptr;
    decltype(&openmpt_module_ext_create_from_memory) createExt = nullptr;
    decltype(&openmpt_module_ext_destroy) destroyExt = nullptr;
    decltype(&openmpt_module_ext_get_module) extModule = nullptr;
    decltype(&openmpt_module_ext_get_interface) extInterface = nullptr;
    decltype(&openmpt_error_string) errorString = nullptr;
    decltype(&openmpt_module_select_subsong) selectSubsong = nullptr;
    decltype(&openmpt_module_get_selected_subsong) selectedSubsong = nullptr;
    decltype(&openmpt_module_get_num_subsongs) subsongCount = nullptr;
    decltype(&openmpt_module_set_repeat_count) setRepeatCount = nullptr;
    decltype(&openmpt_module_get_duration_seconds) durationSeconds = nullptr;
    decltype(&openmpt_module_set_position_seconds) setPositionSeconds = nullptr;
    decltype(&openmpt_module_get_position_seconds) positionSeconds = nullptr;
    decltype(&openmpt_module_set_position_order_row) setPositionOrderRow = nullptr;
    decltype(&openmpt_module_set_render_param) setRenderParam = nullptr;
    decltype(&openmpt_module_read_interleaved_stereo) readInterleavedStereo = nullptr;
    decltype(&openmpt_module_get_metadata) metadata = nullptr;
    decltype(&openmpt_module_get_current_order) currentOrder = nullptr;
    decltype(&openmpt_module_get_current_row) currentRow = nullptr;
    decltype(&openmpt_module_get_current_channel_vu_mono) channelVuMono = nullptr;
    decltype(&openmpt_module_get_num_channels) channelCount = nullptr;
    decltype(&openmpt_module_get_num_orders) orderCount = nullptr;
    decltype(&openmpt_module_get_num_patterns) patternCount = nullptr;
    decltype(&openmpt_module_get_num_instruments) instrumentCount = nullptr;
    decltype(&openmpt_module_get_num_samples) sampleCount = nullptr;
    decltype(&openmpt_module_get_instrument_name) instrumentName = nullptr;
    decltype(&openmpt_module_get_sample_name) sampleName = nullptr;
    decltype(&openmpt_module_get_order_pattern) orderPattern = nullptr;
    decltype(&openmpt_module_get_pattern_num_rows) patternRows = nullptr;
    decltype(&openmpt_module_format_pattern_row_channel) formatCell = nullptr;
    decltype(&openmpt_module_ctl_set_boolean) ctlSetBoolean = nullptr;
    decltype(&openmpt_module_ctl_set_integer) ctlSetInteger = nullptr;
    decltype(&openmpt_module_ctl_set_floatingpoint) ctlSetFloatingPoint = nullptr;
    decltype(&openmpt_module_ctl_set_text) ctlSetText = nullptr;
};

// The run-time name of libopenmpt (its soname) and the Debian package that holds it.
constexpr const char* kOpenMptSoname = "libopenmpt.so.0";
constexpr const char* kOpenMptPackage = "libopenmpt0";

// Loads libopenmpt on the first call (from any thread) and keeps it for the program's life.
// nullptr when it cannot be loaded, with the reason in error.
const OpenMptLibrary* LoadOpenMptLibrary(std::string& error);

// The extensions libopenmpt plays, lower case without the dot ("xm", "it", ...); empty when the
// library cannot be loaded. Loads it on the first call.
const std::vector<std::string>& OpenMptExtensions();

}  // namespace rdl
