// The index's tokenizer as the connection sees it: unicode61, which folds each word into a buffer
// it keeps for the connection's life and never frees, so that no secret scope wipes it.
#pragma once

#include <sqlite3.h>

#include "util/result.hpp"

namespace brimel::store {

// Registers, under unicode61's own name, unicode61 wrapped so that a text tokenized inside a
// secret scope leaves none of its words in that buffer. Before the index is first used.
Status register_wiping_tokenizer(sqlite3* db);

}  // namespace brimel::store
