// The database the importing targets write into: a fresh in-memory copy of a migrated database for
// every input, so that one input's rows never change what the next one does.
#pragma once

#include "store/connection.hpp"

namespace brimel::fuzz {

// A new connection holding the program's schema, default settings and the Inbox project.
store::Connection fresh_database();

}  // namespace brimel::fuzz
