#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

// The arguments of a desk benchmark, REGISTER.xlsx WORK_FOLDER: the work folder is made the
// working folder, with no history log left in it from an earlier run. Returns the register's
// absolute path; none, after the usage line, when the arguments are not those.
inline std::optional<std::string> registerInWorkFolder(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s REGISTER.xlsx WORK_FOLDER\n", argv[0]);
        return std::nullopt;
    }
    std::string registerPath = std::filesystem::absolute(argv[1]).string();
    std::filesystem::create_directories(argv[2]);
    std::filesystem::current_path(argv[2]);
    std::filesystem::remove("hist.txt");
    return registerPath;
}
