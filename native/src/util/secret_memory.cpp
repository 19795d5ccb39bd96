#include "util/secret_memory.hpp"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

namespace brimel {

namespace {

// Far more than the work inside a scope uses below it: the JSON parser and encoders, the key
// derivation, the database calls. Every thread of the program has megabytes of stack.
constexpr size_t kStackToWipe = 64 * 1024;

thread_local unsigned t_scope_depth = 0;

}  // namespace

// Out of line and calling through std::function: the work's frames lie below this one.
[[gnu::noinline]] void run_in_secret_scope(const std::function<void()>& work) {
    struct Scope {
        Scope() { ++t_scope_depth; }
        ~Scope() {
            --t_scope_depth;
            sodium_stackzero(kStackToWipe);
        }
    } scope;
    work();
}

bool in_secret_scope() { return t_scope_depth > 0; }

}  // namespace brimel

// Every block goes back through free or realloc, the C libraries' (SQLite's statements and index
// buffers, GLib's and Xlib's copies of the clipboard) and, through the standard operator delete,
// the C++ ones: the program defines both over glibc's own, so that a secret scope sees them all.
// Under AddressSanitizer, whose allocator tells blocks of operator new from malloc's, nothing is
// replaced and a scope wipes only its stack.
#if defined(__SANITIZE_ADDRESS__)
#define BRIMEL_WIPES_IN_FREE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRIMEL_WIPES_IN_FREE 0
#endif
#endif
#ifndef BRIMEL_WIPES_IN_FREE
#define BRIMEL_WIPES_IN_FREE 1
#endif

#if BRIMEL_WIPES_IN_FREE
extern "C" {
void* __libc_malloc(size_t size) noexcept;
void* __libc_realloc(void* p, size_t size) noexcept;
void __libc_free(void* p) noexcept;

void free(void* p) noexcept {
    if (p && brimel::t_scope_depth) sodium_memzero(p, malloc_usable_size(p));
    __libc_free(p);
}

// glibc's realloc frees a block it moves without passing through free: in a scope, the move is
// done here.
void* realloc(void* p, size_t size) noexcept {
    if (!p || !brimel::t_scope_depth) return __libc_realloc(p, size);
    if (size == 0) {
        free(p);
        return nullptr;
    }
    const size_t held = malloc_usable_size(p);
    if (size <= held) return p;
    void* moved = __libc_malloc(size);
    if (!moved) return nullptr;
    std::memcpy(moved, p, held);
    free(p);
    return moved;
}
}

#endif
