// Writes the sample register: laptops and cameras, and a few awkward IDs a real register has
// (a number, a full-width ID, a duplicate).
#include "tests/support/RegisterWorkbook.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.xlsx\n", argv[0]);
        return 2;
    }
    using testing_support::RegisterValue;
    std::vector<RegisterValue> values{std::string("機器番号")};
    for (int i = 1; i <= 20; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "PC-%03d", i);
        values.emplace_back(std::string(id));
    }
    for (int i = 1; i <= 5; ++i)
        values.emplace_back("CAM-0" + std::to_string(i));
    values.emplace_back(12.0);                       // a number: reads as 12
    values.emplace_back(std::string("ＰＣ－０２１")); // full width: no hyphen for the desk
    values.emplace_back(std::string("PC-005"));       // a duplicate: the first one is found
    testing_support::writeRegister(argv[1], values);
    return 0;
}
