// The name of one song inside a module file, as play lists and the command line give it: the
// file's name, '#' and the song's number from 1 ("game.mod#2", "music.zip/game.mod#3"). A file
// whose own name ends so is still that file: the loader tries the whole name first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rdl {

struct SubsongName {
    std::string path;    // the module file (or archive member) named
    int32_t number = 0;  // the song from 1; 0 when the name has no song number
};

// Splits "path#K" (K 1..256 in decimal, no leading zero); any other name is a path of its own.
SubsongName SplitSubsongName(const std::string& name);
// "path#K".
std::string SubsongEntryName(const std::string& path, int32_t number);

// The entries a module file adds to a play list: its name alone for a module of one song (or
// one that does not load), else one "path#K" per song. The count is remembered per file and
// mode for SubsongCount, so a list shown does not scan the file again.
std::vector<std::string> SubsongEntryNames(const std::string& path);
// The songs of a module file (1 for one that does not load), scanned once per file and mode.
int32_t SubsongCount(const std::string& path);
// What a list row, a window title or the desktop's media controls show after the file's or the
// song's name for "path#K": " [K/N]" (N the songs of the file); empty for any other name.
std::string SubsongLabel(const std::string& name);

// The playback mode the songs are counted in (each mode's end rule finds its own songs); the
// player sets it with its settings. Main thread.
void SetSubsongCountMode(bool accurate);

}  // namespace rdl
