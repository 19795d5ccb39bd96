// A real database file as the program leaves it (its schema, WAL mode in the header, the log
// copied back at the close), for tests that damage one.
#pragma once

#include <string>

namespace brimel::test {

// The file's bytes, holding `clips` clips of some 100 bytes each: with a few thousand, half of the
// file lies far past its header.
std::string sample_database_bytes(int clips);

}  // namespace brimel::test
