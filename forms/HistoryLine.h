#pragma once

#include <string>

// One line of the history log hist.txt: "E, W, stamp" and CR LF, bytes as given (CP932).
std::string historyLine(const std::string& equipment, const std::string& second, const std::string& stamp);
