#include "util/secret_memory.hpp"

#include <malloc.h>

#include <cstdlib>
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

}  // namespace brimel

// The program's operator delete, so that a secret scope sees every block freed on its thread (the
// standard library's own code included). The standard operator new allocates with malloc.
void operator delete(void* p) noexcept {
    if (p && brimel::t_scope_depth) sodium_memzero(p, malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }
