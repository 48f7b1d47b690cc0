#pragma once

#include <string>

namespace testing_support {

// A reference workbook saved by a spreadsheet application.
inline std::string workbookPath(const std::string& name)
{
    return std::string(ORVANE_WORKBOOKS_DIR) + "/" + name;
}

// A small hand-made fixture checked in under tests/data.
inline std::string dataPath(const std::string& name)
{
    return std::string(ORVANE_TEST_DATA_DIR) + "/" + name;
}

} // namespace testing_support
