#pragma once

#include <QString>

namespace startup {

// The application object set up and both forms created, as the program starts: what runs
// before the message loop. Needs the application object to exist.
void CreateForms();

// Opens the file named on the command line or handed over by a later start as a drop on the
// equipment grid does, once the operator agrees where the load would make lent units
// available; an empty path only brings the window to the front.
void OpenHandedFile(const QString& path);

// The whole start-up: answers what needs no window (--help, --version, --set-up-store, a command
// line in error), or hands a file to an Orvane already running and ends (a --store given to
// it is refused, 2), or else the forms, then the message loop until the main window closes, a
// file named on the command line opened once the window is shown. An exception that escapes is
// reported; the program then ends all the same. Returns 0, or 2 for a command line in error.
int Run(int& argc, char** argv);

} // namespace startup
