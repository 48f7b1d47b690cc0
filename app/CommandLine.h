#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace startup {

// What the command line asks for.
struct CommandLine {
    QString file;  // absolute; empty when none is named
    QString store; // --store LOCATION; empty when not given
};

// Answers --help and --version (-h, -v) on standard output and ends the program with
// 0, before any window system is reached; returns when neither is asked for.
void AnswerInformationRequest(int& argc, char** argv);

// The command line (the program's name first) as the application object left it, once Qt has
// taken its own options (-platform, -style, ...); "--" ends the options. An unknown option or a
// second file is reported on standard error with the usage: nullopt, and the program ends with 2.
std::optional<CommandLine> ParseCommandLine(const QStringList& arguments);

} // namespace startup
