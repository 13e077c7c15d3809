#include "engine/module_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>

#include "engine/engine_types.h"

namespace rdl {

namespace {

constexpr size_t kTaggedHeader = 1084;  // 31 sample headers, the order list and the tag
constexpr size_t kTaglessHeader = 600;  // 15 sample headers and the order list
constexpr size_t kReadPiece = 32768;

struct Signature {
    size_t offset;
    const char* bytes;
    size_t length;
    const char* format;
    bool alsoWhenTagged;  // long or placed where a MOD could not have it by chance
};

// Other module formats that a file named ".mod" may really be. The short ones could start a
// MOD's title, so they count only for a file without a MOD tag.
constexpr Signature kForeignSignatures[] = {
    {0, "Extended Module: ", 17, "XM module", true},
    {44, "SCRM", 4, "S3M module", true},
    {0, "IMPM", 4, "IT module", true},
    {0, "OKTASONG", 8, "Oktalyzer module", true},
    {0, "FAR\xFE", 4, "Farandole module", true},
    {0, "MTM\x10", 4, "MTM module", false},
    {0, "MMD0", 4, "MED module", false},
    {0, "MMD1", 4, "MED module", false},
    {0, "MMD2", 4, "MED module", false},
    {0, "MMD3", 4, "MED module", false},
    {0, "if", 2, "669 module", false},
    {0, "JN", 2, "669 module", false},
    {0, "DBM0", 4, "DigiBooster module", false},
    {20, "!Scream!", 8, "STM module", false},
    {20, "BMOD2STM", 8, "STM module", false},
};

int32_t Word(const uint8_t* p) {
    return (p[0] << 8) | p[1];
}

std::string ErrorText(int error) {
    std::string text = std::strerror(error);
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

bool Printable(uint8_t byte) {
    return (byte >= 0x20 && byte < 0x7F) || byte >= 0xA0;
}

// A 15-sample module has no tag to recognise it by, so its header must at least be one that
// such a module can have; random bytes or another format almost never are.
bool PlausibleTaglessHeader(const uint8_t* bytes) {
    int printable = 0;
    int other = 0;
    for (int i = 0; i < 15; ++i) {
        const uint8_t* h = bytes + 20 + 30 * i;
        if (h[25] > 64) return false;
        for (int k = 0; k < 22 && h[k] != 0; ++k) (Printable(h[k]) ? printable : other) += 1;
    }
    if (other > printable) return false;
    const int songLength = bytes[470];
    if (songLength == 0 || songLength > 128) return false;
    for (size_t i = 0; i < 128; ++i) {
        if (bytes[472 + i] > 127) return false;
    }
    return true;
}

// Reads up to `size` bytes at the file's current offset; a read that delivers nothing (the file
// shrank) or fails ends it early. Returns the bytes read.
size_t ReadUpTo(int fd, uint8_t* into, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, into + done, std::min(kReadPiece, size - done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

}  // namespace

int32_t ModuleTagChannels(const uint8_t* bytes, size_t size) {
    struct TagEntry {
        char tag[5];
        int32_t channels;
    };
    static constexpr TagEntry kTags[] = {
        {"8CHN", 8}, {"FLT8", 8}, {"6CHN", 6}, {"FLT6", 6}, {"4CHN", 4}, {"FLT4", 4}, {"M.K.", 4}, {"M&K!", 4},
    };
    if (bytes == nullptr || size < kTaggedHeader) return 0;
    for (const TagEntry& t : kTags) {
        if (std::memcmp(bytes + 1080, t.tag, 4) == 0) return t.channels;
    }
    return 0;
}

namespace {

// The bytes the header addresses (at least the smallest module's); the header must be whole.
size_t AddressedBytes(const uint8_t* bytes, size_t size) {
    const int32_t tagChannels = ModuleTagChannels(bytes, size);
    const int sampleCount = tagChannels > 0 ? 31 : 15;
    const int channels = tagChannels > 0 ? tagChannels : 4;
    size_t extent = tagChannels > 0 ? kTaggedHeader : kTaglessHeader;
    const uint8_t* order = bytes + 20 + 30 * sampleCount + 2;
    int highest = 0;
    for (int i = 0; i < 128; ++i) {
        if (order[i] < 128) highest = std::max<int>(highest, order[i]);
    }
    extent += static_cast<size_t>(highest + 1) * static_cast<size_t>(channels) * 256;
    for (int i = 0; i < sampleCount; ++i) {
        const int32_t length = Word(bytes + 20 + 30 * i + 22) * 2;
        if (length > 2) extent += static_cast<size_t>(length);  // shorter ones are absent and take no bytes
    }
    return std::max(extent, kMinModuleFileSize);
}

}  // namespace

size_t ModuleExtent(const uint8_t* bytes, size_t size) {
    if (bytes == nullptr || size < kTaglessHeader) return size;
    return std::min(size, AddressedBytes(bytes, size));
}

int32_t ReadModuleFile(const std::string& path, ModuleBytes& out, std::string& reason) {
    out = ModuleBytes{};
    if (path.empty() || path.find('\0') != std::string::npos) {
        reason = "no such file or directory";
        return FileError;
    }
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.Get() < 0) {
        reason = ErrorText(errno);
        return FileError;
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        reason = ErrorText(errno);
        return FileError;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = "not a regular file";
        return FileError;
    }
    if (info.st_size < static_cast<off_t>(kMinModuleFileSize)) {
        reason = "file too small for a MOD module";
        return FileError;
    }
    const size_t available = static_cast<size_t>(std::min<int64_t>(info.st_size, kMaxModuleExtent));
    uint8_t header[kTaggedHeader] = {};
    const size_t headerBytes = std::min(available, kTaggedHeader);
    if (ReadUpTo(file.Get(), header, headerBytes) < headerBytes) {
        reason = "the file could not be read";
        return FileError;
    }
    const size_t extent = std::min(available, AddressedBytes(header, headerBytes));
    out.bytes.reset(new (std::nothrow) uint8_t[extent]);
    if (!out.bytes) {
        reason = "out of memory";
        return NoMemory;
    }
    // A file that shrinks while it is read leaves the rest of the image zero.
    std::memset(out.bytes.get(), 0, extent);
    std::memcpy(out.bytes.get(), header, std::min(extent, headerBytes));
    if (extent > headerBytes) ReadUpTo(file.Get(), out.bytes.get() + headerBytes, extent - headerBytes);
    out.size = extent;
    out.fileSize = static_cast<int64_t>(info.st_size);
    return Ready;
}

std::string CheckModuleBytes(const uint8_t* bytes, size_t size) {
    if (bytes == nullptr || size < kTaglessHeader) return "file too small for a MOD module";
    const bool tagged = ModuleTagChannels(bytes, size) > 0;
    for (const Signature& s : kForeignSignatures) {
        if ((tagged && !s.alsoWhenTagged) || s.offset + s.length > size) continue;
        if (std::memcmp(bytes + s.offset, s.bytes, s.length) == 0)
            return std::string("not a MOD file (") + s.format + ")";
    }
    if (!tagged && !PlausibleTaglessHeader(bytes)) return "not a MOD file (unrecognised format)";
    return {};
}

}  // namespace rdl
