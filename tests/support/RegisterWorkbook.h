#pragma once

#include <string>
#include <variant>
#include <vector>

namespace testing_support {

// A register workbook as a spreadsheet application saves it: column A of the first sheet,
// the heading in A1, then one value per row (text, or a number).
using RegisterValue = std::variant<std::string, double>;
void writeRegister(const std::string& path, const std::vector<RegisterValue>& columnA);

// The heading 機器番号 and IDs prefix-1 .. prefix-count.
std::vector<RegisterValue> numberedRegister(int count, const std::string& prefix = "PC");

} // namespace testing_support
