// libarchive, loaded when the first packed file is opened rather than when the program starts:
// the library and those it pulls in (libxml2, ICU, the compressors) cost a millisecond or more
// to map and relocate, which every run of the renderer would pay for plain modules.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>

namespace rdl {

// The libarchive calls the packed-module reader uses.
struct ArchiveLibrary {
    decltype(&archive_read_new) readNew = nullptr;
    decltype(&archive_read_free) readFree = nullptr;
    decltype(&archive_error_string) errorString = nullptr;
    decltype(&archive_read_support_format_zip) supportFormatZip = nullptr;
    decltype(&archive_read_support_format_raw) supportFormatRaw = nullptr;
    decltype(&archive_read_support_filter_gzip) supportFilterGzip = nullptr;
    decltype(&archive_read_support_filter_bzip2) supportFilterBzip2 = nullptr;
    decltype(&archive_read_support_filter_xz) supportFilterXz = nullptr;
    decltype(&archive_read_open_fd) openFd = nullptr;
    decltype(&archive_read_next_header) nextHeader = nullptr;
    decltype(&archive_read_data) readData = nullptr;
    decltype(&archive_read_data_skip) dataSkip = nullptr;
    decltype(&archive_entry_pathname) entryPathname = nullptr;
    decltype(&archive_entry_filetype) entryFiletype = nullptr;
    decltype(&archive_entry_size_is_set) entrySizeIsSet = nullptr;
    decltype(&archive_entry_size) entrySize = nullptr;
};

// The run-time name of libarchive (its soname).
constexpr const char* kArchiveSoname = "libarchive.so.13";

// Loads libarchive on the first call (from any thread) and keeps it for the program's life.
// nullptr when it cannot be loaded, with the reason in error.
const ArchiveLibrary* LoadArchiveLibrary(std::string& error);

// Loads the library of the given name and resolves every call, without keeping it as the one
// in use; nullptr with the reason when the library or one of its calls is missing.
const ArchiveLibrary* LoadArchiveLibraryNamed(const char* soname, std::string& error);

}  // namespace rdl
