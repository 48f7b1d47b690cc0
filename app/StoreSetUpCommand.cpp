/*
 * Runs the store's set-up from the command line: finds the location, passes it with the desk role
 * to the store layer, and turns the outcome into one printed line and an exit status.
 */
#include "app/StoreSetUpCommand.h"

#include "app/StoreChoice.h"
#include "store/Location.h"
#include "store/StoreError.h"
#include "store/StoreSetUp.h"

#include <cstdio>
#include <exception>
#include <string>

namespace startup {
namespace {

// Trailing newlines and spaces go first, so that none is left as a blank at the end: "no
// access\nretry\n" becomes "no access retry".
std::string oneLine(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    return text;
}

} // namespace

int RunStoreSetUp(const CommandLine& commandLine)
{
    const std::string location = ChosenStore(commandLine).toStdString();
    if (location.empty()) {
        std::fprintf(stderr, "orvane: --set-up-store needs the store: --store LOCATION\n");
        return 2;
    }
    try {
        const int version = store::setUpStore(location, commandLine.deskRole.toStdString());
        std::printf("schema version %d\n", version);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orvane: %s: %s\n", store::shownLocation(location).c_str(), oneLine(error.what()).c_str());
        return 1;
    }
}

} // namespace startup
