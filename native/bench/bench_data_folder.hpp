// What the benchmarks that build a core share: a temporary data folder with its known folders
// under /tmp and the migrated database in it, removed with the object.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/known_folders.hpp"
#include "store/database.hpp"

namespace brimel::bench {

// Ends a benchmark that cannot go on.
[[noreturn]] inline void die(const std::string& what) {
    std::fprintf(stderr, "[bench] %s\n", what.c_str());
    std::exit(1);
}

class DataFolder {
public:
    // In /tmp/brimel-<name>-XXXXXX; the program ends when the folder or its database cannot be made.
    explicit DataFolder(const std::string& name) {
        std::string pattern = "/tmp/brimel-" + name + "-XXXXXX";
        if (!::mkdtemp(pattern.data())) die("no temporary folder");
        dir_ = pattern;
        folders_.home = dir_ / "home";
        folders_.roaming_data = dir_ / "data";
        folders_.local_data = dir_ / "local";
        folders_.temp = dir_ / "tmp";
        auto connection = store::init_database_at(folders_.app_data() / "brimel.db");
        if (!connection) die("database: " + connection.error());
        connection_ = std::move(*connection);
    }
    ~DataFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    const platform::KnownFolders& folders() const { return folders_; }
    // The open database, until a core takes it.
    store::Connection& connection() { return connection_; }

private:
    std::filesystem::path dir_;
    platform::KnownFolders folders_;
    store::Connection connection_;
};

}  // namespace brimel::bench
