// The check of a database file before SQLite opens it for writing: SQLite refuses a file that is
// not a database, or one cut short, only at its first read, and by then it may have made the
// journal files beside it; a file cut short could be written into. The header says enough, and
// reading it costs the same at any size.
#pragma once

#include <filesystem>

#include "util/result.hpp"

namespace brimel::store {

// SQLite's own text for a file that is not one of its databases.
inline constexpr const char* kNotADatabaseText = "file is not a database";

// Success for a missing or empty file (a new database), for what is not a plain file (SQLite
// says what is wrong with it), and for a file whose header is SQLite's and whose size holds every
// page the header counts. Beside a write-ahead log that holds frames, the size is not checked:
// a checkpoint cut off by a crash leaves the header ahead of the file, and the log holds the rest.
Status check_database_file(const std::filesystem::path& path);

}  // namespace brimel::store
