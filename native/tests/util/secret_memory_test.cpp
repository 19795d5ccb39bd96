#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/memory_scan.hpp"
#include "util/secret_memory.hpp"

namespace brimel {
namespace {

// Inside the scope, a text made at run time is grown, moved and copied the way the dispatcher's
// callers do, and one copy is handed back; after it, only that copy is left in memory.
TEST(RunInSecretScope, LeavesOnlyWhatTheWorkHandsBack) {
    // Inline (short) texts and heap ones; the longest grows through several buffers.
    for (size_t length : {7u, 15u, 16u, 300u}) {
        test::MaskedText masked;
        std::string handed_back;
        run_in_secret_scope([&] {
            std::random_device random;
            std::string grown;
            for (size_t i = 0; i < length; ++i) {
                grown.push_back(static_cast<char>('a' + random() % 26));
                masked.push_back(grown.back());
            }
            std::vector<std::string> moved;
            for (int i = 0; i < 20; ++i) moved.push_back(i == 0 ? std::move(grown) : moved.front());
            handed_back = std::move(moved.back());
        });
        EXPECT_EQ(handed_back.size(), length);
        EXPECT_EQ(test::count_in_writable_memory(masked), 1u) << length;
        wipe_text(handed_back);
        EXPECT_EQ(test::count_in_writable_memory(masked), 0u) << length;
    }
}

// C libraries copy a text with malloc, grow it with realloc (which moves it) and free it: inside
// the scope none of those copies stays behind. Looked for is what follows the first 16 bytes,
// which malloc overwrites with its own links in a freed block.
TEST(RunInSecretScope, SeesBlocksThatCLibrariesFree) {
    constexpr size_t kMallocLinks = 16;
    for (size_t length : {24u, 300u, 5000u}) {
        test::MaskedText masked;  // the text past its first kMallocLinks bytes
        run_in_secret_scope([&] {
            std::random_device random;
            std::string made;
            for (size_t i = 0; i < length; ++i) {
                made.push_back(static_cast<char>('a' + random() % 26));
                if (i >= kMallocLinks) masked.push_back(made.back());
            }
            char* copy = strdup(made.c_str());
            wipe_text(made);
            // Grown far enough to move, a few times over.
            for (size_t grown = length * 2; grown < length * 64; grown *= 2) {
                copy = static_cast<char*>(std::realloc(copy, grown));
                ASSERT_NE(copy, nullptr);
            }
            EXPECT_EQ(std::strlen(copy), length);
            std::free(copy);
        });
        EXPECT_EQ(test::count_in_writable_memory(masked), 0u) << length;
    }
}

}  // namespace
}  // namespace brimel
