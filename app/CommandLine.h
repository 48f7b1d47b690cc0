#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace startup {

// What the command line asks for.
struct CommandLine {
    QString file;           // absolute; empty when none is named
    QString store;          // --store LOCATION; empty when not given
    bool setUpStore = false; // --set-up-store: the owner's set-up of the store, no window
    QString deskRole;       // the role --set-up-store grants a desk's rights to; may be empty
};

// What needs no window system, answered before one is reached, as Linux tools do: --help and
// --version (-h, -v) on standard output, 0; a command line in error, or a --store location
// that cannot be a store, as one line on standard error, 2; --set-up-store (StoreSetUpCommand.h).
// nullopt when the window is to open. Qt's own options (-platform, -style, …) are let through
// for the application object to take.
std::optional<int> AnswerWithoutWindow(int argc, char** argv);

// The command line (the program's name first) as the application object left it, once Qt has
// taken its own options; "--" ends the options. An unknown option or a second file is reported
// on standard error in one line: nullopt, and the program ends with 2.
std::optional<CommandLine> ParseCommandLine(const QStringList& arguments);

} // namespace startup
