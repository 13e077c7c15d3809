#include "shell/command_line.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <cstdio>

#include "engine/packed.h"
#include "engine/subsong_name.h"
#include "playlist/file_dialogs.h"
#include "playlist/playlist.h"
#include "rondelay_version.h"
#include "ui/message_box.h"

namespace rdl {

namespace {

// The box's first lines as the player always had them, then every other option and what a file
// argument may be.
constexpr const char* kSyntax =
    "Syntax:\nRondelay <options> <file> <file>...\nOptions:\n -dyn for Dynamic Priority\n"
    " -ok for Default MMPM/2 settings\n"
    " -min to start with the main window minimized\n"
    " -q to quit when the play list has no further module\n"
    " -new for a player of its own (files are not handed to a running one)\n"
    " -help or -? for this text; --version for the version\n"
    "Files:\n"
    " a module file (also packed: .zip, .gz, .xz, ...)\n"
    " a folder: its modules and those of its subfolders\n"
    " @listfile: the modules of a play list file";

// On the terminal too: a box alone tells nothing to someone reading the output of --help.
void ShowSyntax() {
    PrintSyntax();
    ShowBox({"Rondelay - CLI Syntax", kSyntax, BoxIcon::Information, nullptr});
}

// The option's word in capitals; "-" and "--" both start an option, so --help works.
QString OptionWord(const std::string& argument) {
    // The argument must not be empty, or substr(1) would throw; both callers test that first.
    // "-ok" and "--ok" give "OK", while a lone "-" or "--" gives an empty word, which ends as an
    // invalid option.
    const size_t start = argument.size() > 1 && argument[1] == '-' ? 2 : 1;
    return QString::fromStdString(argument.substr(start)).toUpper();
}

void ShowInvalid() {
    ShowBox({"Rondelay Error", "Invalid command line parameter\nUse \"Rondelay -help\" for more info.",
             BoxIcon::Warning, nullptr});
}

}  // namespace

bool IsHelpOption(const std::string& argument) {
    if (argument.empty() || argument[0] != '-') return false;
    const QString word = OptionWord(argument);
    return word == "HELP" || word == "?";
}

bool IsVersionOption(const std::string& argument) {
    return !argument.empty() && argument[0] == '-' && OptionWord(argument) == "VERSION";
}

void PrintVersion() {
    std::printf("rondelay %s\n", RONDELAY_VERSION);
    std::fflush(stdout);
}

void PrintSyntax() {
    std::fputs(kSyntax, stdout);
    std::fputc('\n', stdout);
    // Standard output is fully buffered on a pipe; the flush sends the text out before ShowSyntax
    // opens its box.
    std::fflush(stdout);
}

CommandLineResult ReadCommandLine(const std::vector<std::string>& arguments, PlayList& list, LaunchOptions& options,
                                  bool showBoxes) {
    for (const std::string& argument : arguments) {
        if (!argument.empty() && argument[0] == '-') {
            // '/' starts every absolute path here, so only '-' starts an option.
            const QString word = OptionWord(argument);
            if (IsHelpOption(argument)) {
                if (showBoxes) ShowSyntax();
                return CommandLineResult::Stop;
            } else if (word == "OK") {
                options.skipSetup = true;
            } else if (word == "MIN") {
                options.startMinimized = true;
            } else if (word == "Q") {
                options.quitAtEnd = true;
            } else if (word == "DYN") {
                options.dynamicPriority = 1;
            } else if (word == "NEW") {
                options.newInstance = true;
            } else {
                if (showBoxes) ShowInvalid();
                return CommandLineResult::Invalid;
            }
        } else if (argument.size() > 1 && argument[0] == '@') {
            const std::string listName = argument.substr(1);
            list.LoadListFile(listName);
            if (!list.ListFileError().empty()) {
                std::fprintf(stderr, "rondelay: list file \"%s\": %s\n", MakeAbsoluteName(listName).c_str(),
                             list.ListFileError().c_str());
            }
        } else if (QFileInfo(QString::fromStdString(argument)).isDir()) {
            // Sorted by name, subfolders after the files, as a dropped folder.
            for (const QString& file : ExpandDroppedPaths({QString::fromStdString(argument)}))
                for (const std::string& entry : PackedEntryNames(file.toStdString()))
                    for (const std::string& song : SubsongEntryNames(entry)) list.AddFile(song);
        } else if (!argument.empty()) {
            // A module of several songs adds one entry for each.
            for (const std::string& entry : PackedEntryNames(argument))
                for (const std::string& song : SubsongEntryNames(entry)) list.AddFile(song);
        }
    }
    if (options.quitAtEnd && list.EntryCount() < 1) return CommandLineResult::Stop;
    return CommandLineResult::Continue;
}

}  // namespace rdl
