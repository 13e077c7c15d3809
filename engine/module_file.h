#pragma once
// Reading a module file and judging whether its bytes can be a MOD module at all. Every refusal
// comes with a reason a person can read ("not a regular file", "not a MOD file (XM module)").

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace rdl {

// Files shorter than this are no modules.
inline constexpr size_t kMinModuleFileSize = 2048;
// The most a MOD header can address: the 31-sample header, 128 patterns of 8 channels and 31
// samples of 65535 words (about 4.3 MiB). Bytes beyond what the header addresses are not part
// of the module and are never read.
inline constexpr size_t kMaxModuleExtent = 1084 + 128 * 8 * 256 + 31 * size_t{131070};

// Closes a file descriptor when it leaves scope (-1: none).
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Bytes of a module read into memory.
struct ModuleBytes {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;       // bytes held: the part of the file the header addresses
    int64_t fileSize = 0;  // the whole file's size
};

// The channels named by the tag at offset 1080 (4, 6 or 8); 0 when there is none (a 15-sample
// module).
int32_t ModuleTagChannels(const uint8_t* bytes, size_t size);

// How many leading bytes of `bytes` the module's header addresses (header, patterns, samples),
// never more than `size` and never less than the smallest module; `size` when that is smaller.
size_t ModuleExtent(const uint8_t* bytes, size_t size);

// Opens `path` without blocking (a FIFO or a device must not stall the caller), accepts only a
// regular file of at least kMinModuleFileSize bytes and reads the part of it the header
// addresses. On failure returns the engine status (FileError or NoMemory) and sets `reason`;
// Ready on success.
int32_t ReadModuleFile(const std::string& path, ModuleBytes& out, std::string& reason);

// Empty when the bytes can be a MOD module; otherwise why not: another module format's
// signature, or a file without a tag whose header cannot be a 15-sample module.
std::string CheckModuleBytes(const uint8_t* bytes, size_t size);

}  // namespace rdl
