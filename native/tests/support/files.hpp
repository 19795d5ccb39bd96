// Whole-file reads and writes for fixtures.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace brimel::test {

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates the missing folders, then replaces the file with `bytes`.
inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace brimel::test
