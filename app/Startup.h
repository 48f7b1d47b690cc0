#pragma once

namespace startup {

// The application object set up and both forms created, as the program starts: what runs
// before the message loop. Needs the application object to exist.
void CreateForms();

// The whole start-up: the forms, then the message loop until the main window closes. An
// exception that escapes is reported; the program then ends all the same. Returns 0.
int Run(int& argc, char** argv);

} // namespace startup
