#pragma once
// The list file (.LST): plain text, one module path per line in play order, and the file
// operations the play list needs around it. Free of Qt.
//
// Reading: characters 0x00 to 0x20 before a line are skipped (blanks, tabs, empty lines); a line
// ends at CR, at LF or at CR LF; a Ctrl-Z (0x1A) ends the file; a line keeps its first
// kMaxListLine characters and the rest of it is dropped. Writing: every name followed by CR LF.

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rdl {

// The longest line kept: the longest path the system accepts.
inline constexpr std::size_t kMaxListLine = PATH_MAX - 1;

// Splits list-file bytes into lines, fed in chunks of any size.
class ListLineSplitter {
public:
    using LineSink = std::function<void(const std::string& line)>;

    explicit ListLineSplitter(LineSink sink) : m_sink(std::move(sink)) {}
    // Returns false once a Ctrl-Z has ended the file (further bytes are ignored).
    bool Feed(std::string_view bytes);
    // The physical end of the file: hands over a line still open.
    void Finish();

private:
    enum class State { Leading, InLine, Ended };
    void EndLine();

    LineSink m_sink;
    State m_state = State::Leading;
    std::string m_line;
};

// All lines of a whole list file.
std::vector<std::string> SplitListLines(std::string_view bytes);

// The saved form of a list: every name followed by CR LF.
std::string FormatListFile(const std::vector<std::string>& names);

// Writes all of `data` to an open file descriptor; false on any error.
using ListFileWriter = std::function<bool(int fd, std::string_view data)>;
bool WriteAll(int fd, std::string_view data);

// Replaces the file at `path` by `data`: writes a temporary file beside it and renames it over
// the old one, so that the old file survives any failure. A symbolic link is followed and its
// target replaced. The file keeps the old one's permission bits. False on any failure, in
// which case the temporary file is removed and the old file is untouched.
bool ReplaceFileContents(const std::string& path, std::string_view data, const ListFileWriter& writer = WriteAll);

// Reads list lines from a file. False when it cannot be opened as a file for reading (missing,
// no permission, a directory); a read error later keeps the lines read so far.
bool ReadListFile(const std::string& path, const ListLineSplitter::LineSink& sink);

// A name made absolute against the current directory, with "." components and doubled
// slashes removed; letter case and trailing blanks are kept. Empty stays empty.
std::string MakeAbsoluteName(std::string_view name);

// True when `name` (relative names against the current directory) is an existing regular file,
// following symbolic links.
bool IsExistingRegularFile(const std::string& name);

}  // namespace rdl
