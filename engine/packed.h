#pragma once
// Packed modules: gzip, bzip2 and xz files holding one module, and zip archives (".zip", ".mdz")
// holding one or several, read through libarchive (gzip through zlib, as gzip reads it: members
// joined, padding ignored, a module packed twice unpacked twice). What a file is follows from
// its first bytes, never from its name. A module inside an archive is named
// "archive.zip/inner.mod": the path of the archive, a '/', and the entry's name inside it, which
// is never absolute nor holds "." or ".." parts (such entries are left out). Plain C++, no Qt.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rdl {

enum class PackedKind { None, Gzip, Bzip2, Xz, Zip };

// The packing that the first bytes of a file show; None for anything else (a plain module).
PackedKind PackedKindOf(const uint8_t* head, size_t size);

// The most bytes one module may unpack to: the largest module a MOD header can address. A
// stream that gives more is refused once that much has been unpacked (an archive bomb costs no
// more than this).
size_t PackedSizeBound();

struct UnpackedModule {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
};

enum class UnpackResult {
    NotPacked,  // a plain file (or none at all): the caller reads it as it is
    Unpacked,   // `out` holds the module's bytes
    Failed,     // packed but unusable; `reason` says why
};

// Unpacks the module that `name` stands for: a compressed file's content, the first module of
// an archive, or the entry that "archive.zip/inner.mod" names. The file is opened without
// blocking and only when it is a regular file.
UnpackResult UnpackModule(const std::string& name, UnpackedModule& out, std::string& reason);

// The play list entries a file stands for: the file itself, or "archive/inner" for each module
// of an archive that holds more than one. An archive that cannot be listed stands for itself
// (loading it names the fault).
std::vector<std::string> PackedEntryNames(const std::string& path);

// True for a name of the form "archive.zip/inner": a leading part of it is a regular file whose
// content is a zip archive (whether the entry is in it shows when it loads).
bool IsArchiveEntryName(const std::string& name);

// A file name that shows a module: "x.mod" or the Amiga way, "mod.x" (either in any case).
bool IsModuleFileName(std::string_view fileName);
// A file name that shows a packed module or a collection: ".zip", ".mdz", or a module name
// followed by ".gz", ".bz2" or ".xz" (any case).
bool IsPackedFileName(std::string_view fileName);

}  // namespace rdl
