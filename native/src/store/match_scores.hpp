// The clips a full-text expression matches, each with the score bm25(clips_fts) would give it,
// read in one pass over each phrase's matches and one over the lengths of the rows they hit,
// instead of one SQL row and one length lookup per match.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace brimel::store {

struct ScoredMatch {
    double score;  // bm25: the lower, the better
    int64_t rowid;
};

// Makes the auxiliary function that score_matches reads the index through known to the
// connection; once per connection, before its first search.
Status register_match_scores(sqlite3* db);

// FTS5's phrase for a search term: its words, the last one a prefix.
std::string prefix_phrase(std::string_view term);

// Every row of clips_fts that the AND of the terms' prefix phrases matches, with the score that
// bm25(clips_fts) gives it there, bit for bit, in rowid order; only rows among `within`
// (ascending rowids) when it is given. An expression that FTS5 refuses when stepped matches
// nothing. The list is in memory that the connection keeps for its next search: it holds until
// then, and the caller may reorder it.
Result<std::span<ScoredMatch>> score_matches(sqlite3* db, const std::vector<std::string>& terms,
                                                          const std::vector<int64_t>* within = nullptr);

}  // namespace brimel::store
