// The command line: options, module files and list files.
#pragma once

#include <string>
#include <vector>

#include "shell/player.h"

namespace rdl {

class PlayList;

// Stop: the program ends as it should (help shown, Q with nothing to play); Invalid: it ends on
// an option it does not know, with exit code 2.
enum class CommandLineResult { Continue, Stop, Invalid };

// Reads the arguments (without the program name) in order. Options begin with '-' or "--" and
// are matched without regard to case; other arguments are module files, folders (their modules,
// as a dropped folder gives them), or list files after '@'. Names keep their case and are made
// absolute. Without showBoxes nothing is shown: a second start reads
// its arguments this way before it hands them over to the running player.
CommandLineResult ReadCommandLine(const std::vector<std::string>& arguments, PlayList& list, LaunchOptions& options,
                                  bool showBoxes = true);

// Whether the argument asks for the syntax (-help, --help, -?, in any case).
bool IsHelpOption(const std::string& argument);
// Writes the syntax to standard output (help also shows it in a box).
void PrintSyntax();
// Whether the argument asks for the version (--version, -version, in any case).
bool IsVersionOption(const std::string& argument);
// "rondelay VERSION" on standard output.
void PrintVersion();

}  // namespace rdl
