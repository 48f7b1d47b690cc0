#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>

// The one argument of a tool that writes benchmark files: the folder they go to, made where it
// is missing. Without it, prints the usage and exits with 2.
inline std::filesystem::path outputFolder(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        std::exit(2);
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    return dir;
}
