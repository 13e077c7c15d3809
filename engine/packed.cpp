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

#include <zlib.h>

#include "engine/archive_library.h"
#include "engine/module_file.h"

namespace rdl {

namespace {

// More entries than this is no module collection but a way to make listing expensive.
constexpr size_t kMaxEntries = 4096;
// Headers of any kind (folders, links, resource forks) read while listing or looking for an entry.
constexpr size_t kMaxHeaders = 4 * kMaxEntries;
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

// A member name stays in the archive's own namespace: "archive.zip/" + name must not read as
// another path once it is made absolute, so an absolute name and ".", ".." or empty parts are
// refused (an entry "../../x.mod" would otherwise name a file beside the archive).
bool IsSafeMemberName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find('/', start);
        const std::string_view part = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

bool SkipEntry(std::string_view name) {
    // Resource forks that some archivers add beside every file.
    return StartsWithNoCase(name, "__macosx/") || StartsWithNoCase(BaseName(name), "._") || !IsSafeMemberName(name);
}

// Passes over the current entry's data. An entry whose size the header gives is skipped
// without unpacking; one streamed with its sizes after the data can only be passed by
// unpacking it, which is bounded: no entry beyond a module's bound, and no more than `budget`
// bytes over all the entries passed. False with a reason when the entry cannot be passed.
bool PassEntry(Reader& reader, archive_entry* entry, size_t& budget, std::string& reason) {
    const ArchiveLibrary& l = reader.Calls();
    if (l.entrySizeIsSet(entry)) {
        if (l.dataSkip(reader.Get()) == ARCHIVE_OK) return true;
        reason = reader.Fault();
        return false;
    }
    static thread_local uint8_t scratch[kReadPiece];
    size_t size = 0;
    for (;;) {
        const la_ssize_t got = l.readData(reader.Get(), scratch, sizeof scratch);
        if (got < 0) {
            reason = reader.Fault();
            return false;
        }
        if (got == 0) return true;
        size += static_cast<size_t>(got);
        if (size > PackedSizeBound() || static_cast<size_t>(got) > budget) {
            reason = "an entry of the archive unpacks to more than " +
                     std::to_string((PackedSizeBound() + 1023) / 1024) + " kB, more than a MOD module can hold";
            return false;
        }
        budget -= static_cast<size_t>(got);
    }
}

// What passing streamed entries may unpack in all, for one listing or one load.
size_t PassBudget() {
    return 4 * PackedSizeBound();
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
    size_t budget = PassBudget();
    for (size_t seen = 0;; ++seen) {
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
        if (seen == kMaxHeaders) {
            reason = "too many entries in the archive";
            return false;
        }
        if (!PassEntry(reader, entry, budget, reason)) return false;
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

// A gzip file read as gzip reads it: members one after the other, their output joined, each
// member's check sum and length checked (zlib does this); zero bytes after a member are padding
// and bytes after it that start no member are ignored, as gzip ignores them. At most `limit`
// bytes come out; false with a reason when there would be more or the data is damaged.
bool GunzipMembers(const uint8_t* data, size_t size, size_t limit, UnpackedModule& out, std::string& reason) {
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[limit + 1]);
    if (!bytes) {
        reason = "out of memory";
        return false;
    }
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        reason = "out of memory";
        return false;
    }
    size_t at = 0;
    size_t made = 0;
    bool ok = true;
    for (bool first = true;; first = false) {
        while (!first && at < size && data[at] == 0) ++at;
        if (!first && (size - at < 2 || data[at] != 0x1F || data[at + 1] != 0x8B)) break;
        if (!first) inflateReset(&stream);
        int result = Z_OK;
        while (result == Z_OK) {
            // zlib counts in 32 bits: the input and output are given in pieces it can hold.
            stream.next_in = const_cast<Bytef*>(data + at);
            stream.avail_in = static_cast<uInt>(std::min<size_t>(size - at, 1u << 30));
            stream.next_out = bytes.get() + made;
            stream.avail_out = static_cast<uInt>(std::min<size_t>(limit + 1 - made, 1u << 30));
            const uInt inBefore = stream.avail_in;
            const uInt outBefore = stream.avail_out;
            result = inflate(&stream, Z_NO_FLUSH);
            at += inBefore - stream.avail_in;
            made += outBefore - stream.avail_out;
            if (made > limit) {
                reason = "unpacks to more than " + BoundText() + ", more than a MOD module can hold";
                ok = false;
                break;
            }
            if (result == Z_BUF_ERROR && at == size) {
                reason = "damaged archive (the gzip data ends too soon)";
                ok = false;
                break;
            }
            if (result == Z_BUF_ERROR) result = Z_OK;  // more room or input for the next round
        }
        if (!ok) break;
        if (result != Z_STREAM_END) {
            reason = std::string("damaged archive (") + (stream.msg != nullptr ? stream.msg : "gzip data error") + ")";
            ok = false;
            break;
        }
    }
    inflateEnd(&stream);
    if (!ok) return false;
    out.bytes.reset(new (std::nothrow) uint8_t[std::max<size_t>(made, 1)]);
    if (!out.bytes) {
        reason = "out of memory";
        return false;
    }
    std::memcpy(out.bytes.get(), bytes.get(), made);
    out.size = made;
    return true;
}

// A gzip file: its members unpacked, and when what comes out is itself a gzip file (a module
// packed twice), that one too; one level, as a module is never packed deeper.
UnpackResult UnpackGzipFile(int fd, UnpackedModule& out, std::string& reason) {
    // A module packed twice comes out of the outer level a little larger than the module.
    const size_t outerLimit = PackedSizeBound() + PackedSizeBound() / 8 + 65536;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size < 0) {
        reason = "damaged archive (cannot read it)";
        return UnpackResult::Failed;
    }
    // zlib packs no better than about 1000 to 1: a larger file unpacks to more than any module,
    // save for padding after the members, which gzip allows but which no module needs.
    const size_t inputLimit = 2 * outerLimit;
    if (static_cast<uint64_t>(info.st_size) > inputLimit) {
        reason = "unpacks to more than " + BoundText() + ", more than a MOD module can hold";
        return UnpackResult::Failed;
    }
    const auto size = static_cast<size_t>(info.st_size);
    std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[std::max<size_t>(size, 1)]);
    if (!packed) {
        reason = "out of memory";
        return UnpackResult::Failed;
    }
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, packed.get() + got, size - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    UnpackedModule outer;
    if (!GunzipMembers(packed.get(), got, outerLimit, outer, reason)) return UnpackResult::Failed;
    if (PackedKindOf(outer.bytes.get(), std::min(outer.size, kHeadBytes)) == PackedKind::Gzip) {
        if (!GunzipMembers(outer.bytes.get(), outer.size, PackedSizeBound(), out, reason)) return UnpackResult::Failed;
    } else if (outer.size > PackedSizeBound()) {
        reason = "unpacks to more than " + BoundText() + ", more than a MOD module can hold";
        return UnpackResult::Failed;
    } else {
        out = std::move(outer);
    }
    if (out.size == 0) {
        out = UnpackedModule{};
        reason = "the packed file is empty";
        return UnpackResult::Failed;
    }
    return UnpackResult::Unpacked;
}

// Unpacks the entry named `inner` (the chosen module when empty) of an open packed file.
UnpackResult UnpackOpenFile(int fd, PackedKind kind, const std::string& inner, UnpackedModule& out,
                            std::string& reason) {
    if (kind == PackedKind::Gzip) return UnpackGzipFile(fd, out, reason);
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
    size_t budget = PassBudget();
    for (size_t seen = 0;; ++seen) {
        const int r = reader.Calls().nextHeader(reader.Get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {  // RETRY too: never loop on it
            reason = reader.Fault();
            return UnpackResult::Failed;
        }
        if (seen == kMaxHeaders) break;
        const char* path = reader.Calls().entryPathname(entry);
        // A compressed single file has one entry, whatever its recorded name; a member is found
        // only under a name that listing shows.
        const bool match = kind != PackedKind::Zip || (path != nullptr && wanted == path && !SkipEntry(path));
        if (match && reader.Calls().entryFiletype(entry) == AE_IFREG) {
            if (!ReadEntryData(reader, entry, out, reason)) return UnpackResult::Failed;
            return UnpackResult::Unpacked;
        }
        if (!PassEntry(reader, entry, budget, reason)) return UnpackResult::Failed;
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
    return EndsWithNoCase(fileName, ".mod") || StartsWithNoCase(fileName, "mod.");
}

bool IsPackedFileName(std::string_view fileName) {
    if (EndsWithNoCase(fileName, ".zip") || EndsWithNoCase(fileName, ".mdz")) return true;
    for (const std::string_view end : {std::string_view(".gz"), std::string_view(".bz2"), std::string_view(".xz")}) {
        if (EndsWithNoCase(fileName, end)) return IsModuleFileName(fileName.substr(0, fileName.size() - end.size()));
    }
    return false;
}

}  // namespace rdl
