// The command line: options, module files and list files.
#pragma once

#include <string>
#include <vector>

#include "shell/player.h"

namespace rdl {

class PlayList;

enum class CommandLineResult { Continue, Stop };

// Reads the arguments (without the program name) in order. Options begin with '-' or "--" and
// are matched without regard to case; other arguments are module files, or list files after '@'.
// Names keep their case and are made absolute. Stop: the program ends (help shown, an invalid
// option, or Q with an empty play list). Without showBoxes nothing is shown: a second start reads
// its arguments this way before it hands them over to the running player.
CommandLineResult ReadCommandLine(const std::vector<std::string>& arguments, PlayList& list, LaunchOptions& options,
                                  bool showBoxes = true);

// Whether the argument asks for the syntax (-help, --help, -?, in any case).
bool IsHelpOption(const std::string& argument);
// Writes the syntax to standard output (help also shows it in a box).
void PrintSyntax();

}  // namespace rdl
