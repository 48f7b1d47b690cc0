#pragma once

#include <QString>
#include <QStringList>

namespace startup {

// The application object set up and both forms created, as the program starts: what runs
// before the message loop. Needs the application object to exist.
void CreateForms();

// Opens the file named on the command line or handed over by a later start as a drop on the
// equipment grid does, once the operator agrees where the load would make lent units
// available; an empty path only brings the window to the front.
void OpenHandedFile(const QString& path);

// What the command line asks for: the register to open, as an absolute path, and the store.
struct CommandLine {
    QString file;  // empty when none is named
    QString store; // --store LOCATION; empty when not given
};
CommandLine ParseCommandLine(const QStringList& arguments);

// The register named on the command line as an absolute path; empty when there is none.
QString FileArgument(const QStringList& arguments);

// The lending store to use: --store wins over the key "store" in Orvane/orvane.conf in the
// XDG config folders (the user's first, then the system-wide ones); empty for none.
QString ChosenStore(const CommandLine& commandLine);

// This desk as the store's record names it: the computer and the display.
QString DeskName();

// The whole start-up: hands a file to an Orvane already running and ends, or else the forms,
// then the message loop until the main window closes, a file named on the command line opened
// once the window is shown. An exception that escapes is reported; the program then ends all
// the same. Returns 0.
int Run(int& argc, char** argv);

} // namespace startup
