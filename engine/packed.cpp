#include "engine/packed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>

#include "engine/archive_library.h"
#include "engine/module_file.h"
#include "engine/module_names.h"

namespace rdl {

namespace {

// More entries than this is no module collection but a way to make listing expensive.
constexpr size_t kMaxEntries = 4096;
constexpr size_t kReadPiece = 65536;
constexpr size_t kHeadBytes = 16;

class Reader {
public:
    Reader() : m_library(LoadArchiveLibrary(m_loadError)) {
        if (m_library != nullptr) m_archive = m_library->readNew();
    }
    ~Reader() {
        if (m_archive != nullptr) m_library->readFree(m_archive);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    archive* Get() const { return m_archive; }
    // Only while Get() is not null.
    const ArchiveLibrary& Calls() const { return *m_library; }
    // Why the archive cannot be read: the library's message, or why the library is missing.
    std::string Fault() const {
        if (m_library == nullptr) return "packed files cannot be read here (" + m_loadError + ")";
        const char* text = m_archive != nullptr ? m_library->errorString(m_archive) : nullptr;
        return "damaged archive (" + std::string(text != nullptr ? text : "unknown fault") + ")";
    }

private:
    std::string m_loadError;
    const ArchiveLibrary* m_library;
    archive* m_archive = nullptr;
};

bool EndsWithNoCase(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i) {
        const char a = text[text.size() - end.size() + i];
        if (std::tolower(static_cast<unsigned char>(a)) != end[i]) return false;
    }
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view start) {
    if (text.size() < start.size()) return false;
    for (size_t i = 0; i < start.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != start[i]) return false;
    }
    return true;
}

std::string_view BaseName(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

enum class Opened { Regular, Other, Missing, PartIsFile };

// A regular file opened for reading without waiting on a FIFO or a device; -1 otherwise, with
// `opened` telling why (PartIsFile when a leading part of the path is a file).
int OpenRegular(const std::string& path, Opened& opened) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        opened = errno == ENOTDIR ? Opened::PartIsFile : Opened::Missing;
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        opened = Opened::Other;
        return -1;
    }
    opened = Opened::Regular;
    return fd;
}

PackedKind KindOfOpenFile(int fd) {
    uint8_t head[kHeadBytes] = {};
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    return got > 0 ? PackedKindOf(head, static_cast<size_t>(got)) : PackedKind::None;
}

// Opens the reader over the file from its first byte, with exactly the decoder its kind needs.
bool OpenReader(Reader& reader, int fd, PackedKind kind) {
    archive* a = reader.Get();
    if (a == nullptr) return false;
    const ArchiveLibrary& l = reader.Calls();
    switch (kind) {
        case PackedKind::Zip:
            l.supportFormatZip(a);
            break;
        case PackedKind::Gzip:
            l.supportFilterGzip(a);
            l.supportFormatRaw(a);
            break;
        case PackedKind::Bzip2:
            l.supportFilterBzip2(a);
            l.supportFormatRaw(a);
            break;
        case PackedKind::Xz:
            l.supportFilterXz(a);
            l.supportFormatRaw(a);
            break;
        case PackedKind::None:
            return false;
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) return false;
    return l.openFd(a, fd, kReadPiece) == ARCHIVE_OK;
}

bool SkipEntry(std::string_view name) {
    // Resource forks that some archivers add beside every file.
    return StartsWithNoCase(name, "__macosx/") || StartsWithNoCase(BaseName(name), "._");
}

// The regular entries of an archive, in archive order; false with a reason when it cannot be
// listed.
bool ListEntries(int fd, PackedKind kind, std::vector<std::string>& names, std::string& reason) {
    Reader reader;
    if (!OpenReader(reader, fd, kind)) {
        reason = reader.Fault();
        return false;
    }
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = reader.Calls().nextHeader(reader.Get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {  // RETRY too: never loop on it
            reason = reader.Fault();
            return false;
        }
        const char* path = reader.Calls().entryPathname(entry);
        if (path != nullptr && reader.Calls().entryFiletype(entry) == AE_IFREG && !SkipEntry(path)) {
            if (names.size() == kMaxEntries) {
                reason = "too many entries in the archive";
                return false;
            }
            names.emplace_back(path);
        }
        reader.Calls().dataSkip(reader.Get());
    }
    return true;
}

// The entries that are modules: those named like one, or every entry when none is.
std::vector<std::string> ModuleEntries(const std::vector<std::string>& names) {
    std::vector<std::string> modules;
    for (const std::string& name : names) {
        if (IsModuleFileName(BaseName(name))) modules.push_back(name);
    }
    return modules.empty() ? names : modules;
}

std::string BoundText() {
    return std::to_string((PackedSizeBound() + 1023) / 1024) + " kB";
}

// Reads the current entry's data, at most the bound; false with a reason when it is larger or
// the data is damaged.
bool ReadEntryData(Reader& reader, archive_entry* entry, UnpackedModule& out, std::string& reason) {
    const size_t bound = PackedSizeBound();
    if (reader.Calls().entrySizeIsSet(entry) && reader.Calls().entrySize(entry) > static_cast<int64_t>(bound)) {
        reason = "unpacks to more than " + BoundText() + ", more than a MOD module can hold";
        return false;
    }
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[bound]);
    if (!bytes) {
        reason = "out of memory";
        return false;
    }
    size_t size = 0;
    for (;;) {
        // One byte past the bound tells a stream that goes on from one that ends exactly there.
        uint8_t spare = 0;
        uint8_t* target = size < bound ? bytes.get() + size : &spare;
        const size_t room = size < bound ? std::min(kReadPiece, bound - size) : 1;
        const la_ssize_t got = reader.Calls().readData(reader.Get(), target, room);
        if (got < 0) {
            reason = reader.Fault();
            return false;
        }
        if (got == 0) break;
        if (size >= bound) {
            reason = "unpacks to more than " + BoundText() + ", more than a MOD module can hold";
            return false;
        }
        size += static_cast<size_t>(got);
    }
    // Only what the module holds stays in memory.
    out.bytes.reset(new (std::nothrow) uint8_t[std::max<size_t>(size, 1)]);
    if (!out.bytes) {
        reason = "out of memory";
        return false;
    }
    std::memcpy(out.bytes.get(), bytes.get(), size);
    out.size = size;
    return true;
}

uint32_t Crc32(const uint8_t* bytes, size_t size) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The gzip decoder does not check the stream's trailer: its check sum and length must match what
// came out, or damage in stored (incompressible) blocks would pass unseen.
bool GzipTrailerMatches(int fd, const UnpackedModule& out) {
    struct stat info {};
    uint8_t trailer[8] = {};
    if (::fstat(fd, &info) != 0 || info.st_size < 18 ||
        ::pread(fd, trailer, sizeof trailer, info.st_size - 8) != static_cast<ssize_t>(sizeof trailer))
        return false;
    const auto le32 = [](const uint8_t* p) {
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
               (static_cast<uint32_t>(p[3]) << 24);
    };
    return le32(trailer) == Crc32(out.bytes.get(), out.size) && le32(trailer + 4) == static_cast<uint32_t>(out.size);
}

// Unpacks the entry named `inner` (the chosen module when empty) of an open packed file.
UnpackResult UnpackOpenFile(int fd, PackedKind kind, const std::string& inner, UnpackedModule& out,
                            std::string& reason) {
    std::string wanted = inner;
    if (kind == PackedKind::Zip && wanted.empty()) {
        std::vector<std::string> names;
        if (!ListEntries(fd, kind, names, reason)) return UnpackResult::Failed;
        const std::vector<std::string> modules = ModuleEntries(names);
        if (modules.empty()) {
            reason = "the archive holds no module";
            return UnpackResult::Failed;
        }
        wanted = modules.front();
    }
    Reader reader;
    if (!OpenReader(reader, fd, kind)) {
        reason = reader.Fault();
        return UnpackResult::Failed;
    }
    archive_entry* entry = nullptr;
    for (size_t seen = 0;; ++seen) {
        const int r = reader.Calls().nextHeader(reader.Get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {  // RETRY too: never loop on it
            reason = reader.Fault();
            return UnpackResult::Failed;
        }
        if (seen == kMaxEntries) break;
        const char* path = reader.Calls().entryPathname(entry);
        // A compressed single file has one entry, whatever its recorded name.
        const bool match = kind != PackedKind::Zip || (path != nullptr && wanted == path);
        if (match && reader.Calls().entryFiletype(entry) == AE_IFREG) {
            if (!ReadEntryData(reader, entry, out, reason)) return UnpackResult::Failed;
            if (kind == PackedKind::Gzip && !GzipTrailerMatches(fd, out)) {
                out = UnpackedModule{};
                reason = "damaged archive (the gzip check sum does not match)";
                return UnpackResult::Failed;
            }
            return UnpackResult::Unpacked;
        }
        reader.Calls().dataSkip(reader.Get());
    }
    reason = kind == PackedKind::Zip ? "no entry \"" + wanted + "\" in the archive" : "the packed file is empty";
    return UnpackResult::Failed;
}

}  // namespace

PackedKind PackedKindOf(const uint8_t* head, size_t size) {
    const auto starts = [&](const char* bytes, size_t n) { return size >= n && std::memcmp(head, bytes, n) == 0; };
    if (head == nullptr) return PackedKind::None;
    if (starts("\x1F\x8B\x08", 3)) return PackedKind::Gzip;
    if (starts("\xFD"
               "7zXZ\0",
               6))
        return PackedKind::Xz;
    // "BZh", the block size digit, then the magic of a first block or of the stream's end: a
    // module title could begin "BZh1" but hardly goes on with these bytes.
    if (size >= 10 && starts("BZh", 3) && head[3] >= '1' && head[3] <= '9' &&
        (std::memcmp(head + 4, "\x31\x41\x59\x26\x53\x59", 6) == 0 ||
         std::memcmp(head + 4, "\x17\x72\x45\x38\x50\x90", 6) == 0))
        return PackedKind::Bzip2;
    if (starts("PK\x03\x04", 4) || starts("PK\x05\x06", 4)) return PackedKind::Zip;
    return PackedKind::None;
}

size_t PackedSizeBound() {
    return kMaxModuleExtent;
}

UnpackResult UnpackModule(const std::string& name, UnpackedModule& out, std::string& reason) {
    out = UnpackedModule{};
    if (name.empty() || name.find('\0') != std::string::npos) return UnpackResult::NotPacked;
    Opened opened = Opened::Missing;
    const Descriptor whole(OpenRegular(name, opened));
    if (whole.Get() >= 0) {
        const PackedKind kind = KindOfOpenFile(whole.Get());
        if (kind == PackedKind::None) return UnpackResult::NotPacked;
        return UnpackOpenFile(whole.Get(), kind, {}, out, reason);
    }
    if (opened != Opened::PartIsFile) return UnpackResult::NotPacked;
    // "archive.zip/inner.mod": the first leading part that is a file is the archive, the rest
    // names the entry (which may hold folders of its own).
    for (size_t slash = name.find('/', 1); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        const std::string archivePath = name.substr(0, slash);
        const Descriptor fd(OpenRegular(archivePath, opened));
        if (fd.Get() < 0) {
            if (opened == Opened::Other) continue;  // a folder on the way
            return UnpackResult::NotPacked;
        }
        const PackedKind kind = KindOfOpenFile(fd.Get());
        if (kind != PackedKind::Zip) {
            reason = "not an archive: " + archivePath;
            return UnpackResult::Failed;
        }
        return UnpackOpenFile(fd.Get(), kind, name.substr(slash + 1), out, reason);
    }
    return UnpackResult::NotPacked;
}

std::vector<std::string> PackedEntryNames(const std::string& path) {
    Opened opened = Opened::Missing;
    const Descriptor fd(OpenRegular(path, opened));
    if (fd.Get() < 0 || KindOfOpenFile(fd.Get()) != PackedKind::Zip) return {path};
    std::vector<std::string> names;
    std::string reason;
    if (!ListEntries(fd.Get(), PackedKind::Zip, names, reason)) return {path};
    const std::vector<std::string> modules = ModuleEntries(names);
    if (modules.size() < 2) return {path};
    std::vector<std::string> entries;
    entries.reserve(modules.size());
    for (const std::string& inner : modules) entries.push_back(path + "/" + inner);
    return entries;
}

bool IsArchiveEntryName(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    Opened opened = Opened::Missing;
    if (const Descriptor whole(OpenRegular(name, opened)); whole.Get() >= 0 || opened != Opened::PartIsFile)
        return false;
    for (size_t slash = name.find('/', 1); slash != std::string::npos; slash = name.find('/', slash + 1)) {
        const Descriptor fd(OpenRegular(name.substr(0, slash), opened));
        if (fd.Get() >= 0) return slash + 1 < name.size() && KindOfOpenFile(fd.Get()) == PackedKind::Zip;
        if (opened != Opened::Other) return false;
    }
    return false;
}

bool IsModuleFileName(std::string_view fileName) {
    return EndsWithNoCase(fileName, ".mod") || StartsWithNoCase(fileName, "mod.") || IsOtherModuleFileName(fileName);
}

bool IsPackedFileName(std::string_view fileName) {
    if (EndsWithNoCase(fileName, ".zip") || EndsWithNoCase(fileName, ".mdz")) return true;
    for (const std::string_view end : {std::string_view(".gz"), std::string_view(".bz2"), std::string_view(".xz")}) {
        if (EndsWithNoCase(fileName, end)) return IsModuleFileName(fileName.substr(0, fileName.size() - end.size()));
    }
    return false;
}

}  // namespace rdl
