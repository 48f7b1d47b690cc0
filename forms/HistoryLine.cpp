#include "forms/HistoryLine.h"

std::string historyLine(const std::string& equipment, const std::string& second, const std::string& stamp)
{
    // The line end is written out: there is no text mode to add the CR.
    return equipment + ", " + second + ", " + stamp + "\r\n";
}
