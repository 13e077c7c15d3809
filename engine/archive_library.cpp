/*
 * Opens libarchive at run time and fills a table of function pointers, so callers reach the
 * library only through that table. A load either resolves each listed call or fails as a whole
 * with a reason. One entry point shares a single load across the program; the other loads a
 * library by name on each call and keeps every successful result.
 */
#include "engine/archive_library.h"

#include "engine/run_time_library.h"

#include <memory>
#include <mutex>
#include <vector>

namespace rdl {
namespace {

// The chain stops at the first call that can't be resolved, so the table may be partly filled on
// failure and must not be used then.
bool ResolveAll(void* handle, const char* soname, ArchiveLibrary& l, std::string& e) {
    const auto r = [&](const char* name, auto& function) {
        return ResolveRunTimeCall(handle, soname, name, function, e);
    };
    return r("archive_read_new", l.readNew) && r("archive_read_free", l.readFree) &&
           r("archive_error_string", l.errorString) && r("archive_read_support_format_zip", l.supportFormatZip) &&
           r("archive_read_support_format_raw", l.supportFormatRaw) &&
           r("archive_read_support_filter_gzip", l.supportFilterGzip) &&
           r("archive_read_support_filter_bzip2", l.supportFilterBzip2) &&
           r("archive_read_support_filter_xz", l.supportFilterXz) && r("archive_read_open_fd", l.openFd) &&
           r("archive_read_next_header", l.nextHeader) && r("archive_read_data", l.readData) &&
           r("archive_read_data_skip", l.dataSkip) && r("archive_entry_pathname", l.entryPathname) &&
           r("archive_entry_filetype", l.entryFiletype) && r("archive_entry_size_is_set", l.entrySizeIsSet) &&
           r("archive_entry_size", l.entrySize);
}

struct Loaded {
    ArchiveLibrary library;
    bool ok = false;
    std::string error;
};

Loaded Load(const char* soname) {
    Loaded loaded;
    void* handle = OpenRunTimeLibrary(soname, loaded.error);
    if (handle != nullptr) loaded.ok = ResolveAll(handle, soname, loaded.library, loaded.error);
    return loaded;
}

}  // namespace

const ArchiveLibrary* LoadArchiveLibrary(std::string& error) {
    // Initialised once, even with several threads calling. A failure is remembered too: later
    // calls don't try again and get the same error text.
    static const Loaded loaded = Load(kArchiveSoname);
    if (!loaded.ok) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.library;
}

const ArchiveLibrary* LoadArchiveLibraryNamed(const char* soname, std::string& error) {
    // Each load is kept, so the calls it hands out stay valid.
    static std::mutex mutex;
    // Holds pointers, so growth of the vector doesn't move the tables already handed out.
    static std::vector<std::unique_ptr<Loaded>> kept;
    auto loaded = std::make_unique<Loaded>(Load(soname));
    if (!loaded->ok) {
        error = loaded->error;
        return nullptr;
    }
    // Loading is done before the lock is taken; only the shared list needs guarding.
    std::lock_guard lock(mutex);
    kept.push_back(std::move(loaded));
    return &kept.back()->library;
}

}  // namespace rdl
