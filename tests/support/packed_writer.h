#pragma once
// Writes compressed files and zip archives with libarchive's writer, so that tests pack modules
// they built themselves.

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <string>
#include <vector>

namespace rdl::test {

enum class Packing { Gzip, Bzip2, Xz, Zip };

struct PackedItem {
    std::string name;  // entry name inside an archive (ignored by the single-file packings)
    std::vector<uint8_t> bytes;
    bool declareSize = true;  // false: the zip entry's size is only known after its data
};

inline const char* PackingName(Packing p) {
    switch (p) {
        case Packing::Gzip:
            return "gzip";
        case Packing::Bzip2:
            return "bzip2";
        case Packing::Xz:
            return "xz";
        case Packing::Zip:
            return "zip";
    }
    return "?";
}

// The packed bytes; empty when libarchive refused (the test then fails on the empty result).
inline std::vector<uint8_t> Pack(Packing packing, const std::vector<PackedItem>& items) {
    archive* a = archive_write_new();
    switch (packing) {
        case Packing::Gzip:
            archive_write_add_filter_gzip(a);
            archive_write_set_format_raw(a);
            break;
        case Packing::Bzip2:
            archive_write_add_filter_bzip2(a);
            archive_write_set_format_raw(a);
            break;
        case Packing::Xz:
            archive_write_add_filter_xz(a);
            archive_write_set_format_raw(a);
            break;
        case Packing::Zip:
            archive_write_set_format_zip(a);
            break;
    }
    std::vector<uint8_t> out(64 * 1024 * 1024);
    size_t used = 0;
    bool ok = archive_write_open_memory(a, out.data(), out.size(), &used) == ARCHIVE_OK;
    for (const PackedItem& item : items) {
        if (!ok) break;
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        if (item.declareSize) archive_entry_set_size(entry, static_cast<la_int64_t>(item.bytes.size()));
        ok = archive_write_header(a, entry) == ARCHIVE_OK;
        archive_entry_free(entry);
        if (ok && !item.bytes.empty())
            ok = archive_write_data(a, item.bytes.data(), item.bytes.size()) ==
                 static_cast<la_ssize_t>(item.bytes.size());
    }
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    if (!ok) return {};
    out.resize(used);
    return out;
}

}  // namespace rdl::test
