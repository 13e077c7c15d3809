#include "shell/command_line.h"

#include <QString>
#include <cstdio>

#include "engine/packed.h"
#include "playlist/playlist.h"
#include "ui/message_box.h"

namespace rdl {

namespace {

void ShowSyntax() {
    ShowBox({"Rondelay - CLI Syntax",
             "Syntax:\nRondelay <options> <file> <file>...\nOptions:\n -dyn for Dynamic Priority\n"
             " -ok for Default MMPM/2 settings",
             BoxIcon::Information, nullptr});
}

void ShowInvalid() {
    ShowBox({"Rondelay Error", "Invalid command line parameter\nUse \"Rondelay -help\" for more info.",
             BoxIcon::Warning, nullptr});
}

}  // namespace

CommandLineResult ReadCommandLine(const std::vector<std::string>& arguments, PlayList& list, LaunchOptions& options) {
    for (const std::string& argument : arguments) {
        if (!argument.empty() && argument[0] == '-') {
            // "-" and "--" both start an option, so --help works; '/' starts every absolute path here.
            const size_t start = argument.size() > 1 && argument[1] == '-' ? 2 : 1;
            const QString word = QString::fromStdString(argument.substr(start)).toUpper();
            if (word == "HELP" || word == "?") {
                ShowSyntax();
                return CommandLineResult::Stop;
            } else if (word == "OK") {
                options.skipSetup = true;
            } else if (word == "MIN") {
                options.startMinimized = true;
            } else if (word == "Q") {
                options.quitAtEnd = true;
            } else if (word == "DYN") {
                options.dynamicPriority = 1;
            } else {
                ShowInvalid();
                return CommandLineResult::Stop;
            }
        } else if (argument.size() > 1 && argument[0] == '@') {
            const std::string listName = argument.substr(1);
            list.LoadListFile(listName);
            if (!list.ListFileError().empty()) {
                std::fprintf(stderr, "rondelay: list file \"%s\": %s\n", MakeAbsoluteName(listName).c_str(),
                             list.ListFileError().c_str());
            }
        } else if (!argument.empty()) {
            for (const std::string& entry : PackedEntryNames(argument)) list.AddFile(entry);
        }
    }
    if (options.quitAtEnd && list.EntryCount() < 1) return CommandLineResult::Stop;
    return CommandLineResult::Continue;
}

}  // namespace rdl
