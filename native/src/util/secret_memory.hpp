// Keeping secrets (passwords, keys, revealed credentials) from lingering in memory once used.
//
// Wiping the buffers a program knows of is not enough: moving a short std::string copies its
// inline buffer and leaves the source's bytes behind, growth frees the old buffer unwiped, and
// libraries (the JSON parser's token buffers, the encoders) make copies of their own. A secret
// scope takes care of those for the work done inside it on its thread.
#pragma once

#include <sodium.h>

#include <cstddef>
#include <functional>
#include <string>

namespace brimel {

// Overwrites a buffer that held key material or plaintext; never optimised away.
inline void wipe_bytes(void* data, size_t size) {
    if (data && size) sodium_memzero(data, size);
}

// Wipes the whole buffer of a text (the inline one of a short text too) and empties it.
inline void wipe_text(std::string& text) {
    wipe_bytes(text.data(), text.capacity());
    text.clear();
}

// Runs `work` so that what it leaves behind on this thread goes with it: every block the thread
// frees meanwhile (with operator delete, free or a moving realloc) is wiped first, and afterwards the stack below this call,
// all that the work used, is wiped. The work runs in frames of its own, so only what it hands
// back to the caller survives. Nests.
void run_in_secret_scope(const std::function<void()>& work);

// Whether this thread runs inside a secret scope.
bool in_secret_scope();

}  // namespace brimel
