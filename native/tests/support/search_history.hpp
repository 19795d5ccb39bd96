// A small history on which the search's own ranking is compared with FTS5's: ties in score and in
// time, words that begin other words, a prefix of more than thirty words, folded accents,
// punctuated words, secret clips, a project, and edits and deletions that leave deleted entries
// in the index.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace brimel::test {

// Fills a migrated database; its clips of the project "work" are a third of them.
void fill_search_history(sqlite3* db);

// Queries of every kind on that history: whole words and the words they begin, prefixes of two
// and three letters, several words, phrases, words of no clip.
const std::vector<std::string>& search_history_queries();

// A history of 3,000 clips most of which read alike ("history item number N with some words in
// it"), so that a word in nearly every clip scores the same in hundreds of them, at times that tie
// too; a word that only old clips hold ties in 300 of them. Secret clips, a project, a few shorter
// and longer texts, and deletions.
void fill_alike_history(sqlite3* db);
const std::vector<std::string>& alike_history_queries();

}  // namespace brimel::test
