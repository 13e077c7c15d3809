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

// Replaces the file at `path` by `data`: writes the fixed temporary file ListSaveTempName(target)
// beside it and renames it over the old one, so that the old file survives any failure and a
// crash leaves at most that one file, which the next save replaces. A symbolic link is followed
// and its target replaced; the new file keeps the old one's permission bits (hard links are
// split). When the folder refuses a new file but the old one may be written, the old file is
// overwritten in place instead, its space reserved first so that a full disk leaves it as it
// was. False on any failure, with the reason in `reason` when given.
bool ReplaceFileContents(const std::string& path, std::string_view data, const ListFileWriter& writer = WriteAll,
                         std::string* reason = nullptr);

// The temporary file a save of `target` writes first: ".NAME.saving" in the same folder.
std::string ListSaveTempName(const std::string& target);

// List files longer than this are read up to the bound and the rest is skipped.
inline constexpr std::size_t kMaxListFileBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxListFileLines = 1000000;

struct ListReadResult {
    bool opened = false;  // false: not a readable regular file (`reason` says why)
    bool cut = false;     // the file went on beyond kMaxListFileBytes or kMaxListFileLines
    std::string reason;   // why it did not open, or what was skipped
};

// Reads list lines from a file, opened without blocking (a FIFO never stalls the caller);
// only a regular file is read. A read error later keeps the lines read so far.
ListReadResult ReadListFile(const std::string& path, const ListLineSplitter::LineSink& sink);

// The one form of a file name in the list, whichever way the name came in (command line, list
// file, dialog, drop): absolute against the current directory and lexically normal ("." and
// ".." resolved, doubled slashes dropped), symbolic links not followed; letter case and
// trailing blanks are kept. Empty stays empty.
std::string MakeAbsoluteName(std::string_view name);

// True when `name` (relative names against the current directory) is an existing regular file,
// following symbolic links.
bool IsExistingRegularFile(const std::string& name);

}  // namespace rdl
