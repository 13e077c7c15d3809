// The error log: a small text file, recreated at every start, into which failed device requests
// write one line each. Best effort: every failure to create or write the file stays silent.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

namespace rdl {

// $XDG_STATE_HOME/Rondelay/RDLYERR.LOG, with ~/.local/state standing in for an unset variable.
std::string LogFilePath();

// Creates the log anew (truncating an old one) with its first line, which names the executable.
void StartLog();
void StartLog(const std::string& executablePath);

// Appends one finished line (without its line end) to the log, opening and closing the file.
void AppendLogLine(std::string_view line);

// The text of one reported value followed by one space: integers in decimal, booleans as TRUE
// or FALSE, a character as itself, strings as their characters; other kinds write nothing.
template <typename T>
void AppendLogValue(std::string& line, const T& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, bool>) {
        line += value ? "TRUE " : "FALSE ";
    } else if constexpr (std::is_same_v<V, char>) {
        line += value;
        line += ' ';
    } else if constexpr (std::is_integral_v<V>) {
        line += std::to_string(value);
        line += ' ';
    } else if constexpr (std::is_pointer_v<std::decay_t<T>> && std::is_convertible_v<std::decay_t<T>, const char*>) {
        const char* text = value;
        if (text != nullptr) {
            line += text;
            line += ' ';
        }
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        line += std::string_view(value);
        line += ' ';
    }
}

// Appends "REPORT : [ " + each value's text + "]" as one line.
template <typename... T>
void LogReport(const T&... values) {
    std::string line = "REPORT : [ ";
    (AppendLogValue(line, values), ...);
    line += ']';
    AppendLogLine(line);
}

}  // namespace rdl
