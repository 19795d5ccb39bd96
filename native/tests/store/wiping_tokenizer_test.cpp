#include "store/wiping_tokenizer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "store/sqlite.hpp"
#include "support/memory_scan.hpp"
#include "util/secret_memory.hpp"

namespace brimel::store {
namespace {

// The index's tokenizer as a connection with the wrapper finds it by name.
class IndexTokenizer {
public:
    explicit IndexTokenizer(sqlite3* db) {
        auto api = fts5_api_of(db);
        EXPECT_TRUE(api) << api.error();
        void* context = nullptr;
        EXPECT_EQ((*api)->xFindTokenizer(*api, "unicode61", &context, &module_), SQLITE_OK);
        EXPECT_EQ(module_.xCreate(context, nullptr, 0, &instance_), SQLITE_OK);
    }
    ~IndexTokenizer() { module_.xDelete(instance_); }

    std::vector<std::string> tokens(const std::string& text) const {
        std::vector<std::string> tokens;
        const auto keep = [](void* user, int, const char* token, int size, int, int) {
            static_cast<std::vector<std::string>*>(user)->emplace_back(token, static_cast<size_t>(size));
            return SQLITE_OK;
        };
        EXPECT_EQ(module_.xTokenize(instance_, &tokens, FTS5_TOKENIZE_DOCUMENT, text.data(),
                                    static_cast<int>(text.size()), keep),
                  SQLITE_OK);
        return tokens;
    }

private:
    fts5_tokenizer module_{};
    Fts5Tokenizer* instance_ = nullptr;
};

// A text tokenized in a secret scope, its words as FTS5 folds them and indexes them included,
// leaves none of them in the tokenizer, which lives on with the connection. Long words grow the
// tokenizer's buffer.
TEST(WipingTokenizer, LeavesNoFoldedWordOfATextTokenizedInASecretScope) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_TRUE(register_wiping_tokenizer(db));
    {
        IndexTokenizer tokenizer(db);
        for (size_t length : {20u, 100u, 1000u}) {
            test::MaskedText folded;
            run_in_secret_scope([&] {
                std::random_device random;
                std::string word;
                for (size_t i = 0; i < length; ++i) {
                    const char letter = static_cast<char>('a' + random() % 26);
                    word.push_back(i % 2 ? static_cast<char>(letter - 'a' + 'A') : letter);
                    folded.push_back(letter);
                }
                // Last, so that no later word is folded over it.
                std::string text = "Token: " + word;
                wipe_text(word);
                std::vector<std::string> tokens = tokenizer.tokens(text);
                wipe_text(text);
                ASSERT_EQ(tokens.size(), 2u);
                EXPECT_EQ(tokens[0], "token");
                EXPECT_EQ(tokens[1].size(), length);
                for (auto& token : tokens) wipe_text(token);
            });
            EXPECT_EQ(test::count_in_writable_memory(folded), 0u) << length;
        }
        // Outside a scope the words come as the built-in tokenizer makes them.
        EXPECT_EQ(tokenizer.tokens("Hello, Wörld 42"), (std::vector<std::string>{"hello", "world", "42"}));
    }
    sqlite3_close(db);
}

}  // namespace
}  // namespace brimel::store
