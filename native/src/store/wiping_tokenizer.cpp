#include "store/wiping_tokenizer.hpp"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "store/sqlite.hpp"
#include "util/secret_memory.hpp"

namespace brimel::store {

namespace {

constexpr const char* kName = "unicode61";

using TokenCallback = int (*)(void*, int, const char*, int, int, int);

// The built-in tokenizer, as found before the wrapper took its name.
struct Builtin {
    fts5_tokenizer module{};
    void* context = nullptr;
};

struct Instance {
    const Builtin* builtin;
    Fts5Tokenizer* inner = nullptr;
};

// Passes each token on, noting the longest: the fold buffer holds nothing of the text past it.
struct Relay {
    void* context;
    TokenCallback pass_on;
    int longest = 0;
};

int relay_token(void* user, int flags, const char* token, int size, int start, int end) {
    auto* relay = static_cast<Relay*>(user);
    relay->longest = std::max(relay->longest, size);
    return relay->pass_on(relay->context, flags, token, size, start, end);
}

int create(void* context, const char** args, int count, Fts5Tokenizer** out) {
    auto* builtin = static_cast<const Builtin*>(context);
    auto* instance = new (std::nothrow) Instance{builtin};
    if (!instance) return SQLITE_NOMEM;
    if (int rc = builtin->module.xCreate(builtin->context, args, count, &instance->inner); rc != SQLITE_OK) {
        delete instance;
        return rc;
    }
    *out = reinterpret_cast<Fts5Tokenizer*>(instance);
    return SQLITE_OK;
}

void destroy(Fts5Tokenizer* tokenizer) {
    auto* instance = reinterpret_cast<Instance*>(tokenizer);
    instance->builtin->module.xDelete(instance->inner);
    delete instance;
}

// In a scope, the text's words are folded over with as long a word of one letter: unicode61
// writes each word from the start of its buffer.
int tokenize(Fts5Tokenizer* tokenizer, void* context, int flags, const char* text, int size, TokenCallback callback) {
    auto* instance = reinterpret_cast<Instance*>(tokenizer);
    const fts5_tokenizer& module = instance->builtin->module;
    if (!in_secret_scope()) return module.xTokenize(instance->inner, context, flags, text, size, callback);
    Relay relay{context, callback};
    const int rc = module.xTokenize(instance->inner, &relay, flags, text, size, relay_token);
    if (relay.longest > 0) {
        try {
            const std::string filler(static_cast<size_t>(relay.longest), 'x');
            const auto ignore = [](void*, int, const char*, int, int, int) { return SQLITE_OK; };
            (void)module.xTokenize(instance->inner, nullptr, flags, filler.data(), relay.longest, ignore);
        } catch (const std::bad_alloc&) {
            return SQLITE_NOMEM;
        }
    }
    return rc;
}

}  // namespace

Status register_wiping_tokenizer(sqlite3* db) {
    fts5_api* api = TRY(fts5_api_of(db));
    auto builtin = std::make_unique<Builtin>();
    if (api->xFindTokenizer(api, kName, &builtin->context, &builtin->module) != SQLITE_OK)
        return fail(std::string("no FTS5 tokenizer ") + kName);
    fts5_tokenizer wrapper{create, destroy, tokenize};
    // From here, FTS5 destroys the built-in's record with the connection.
    const auto forget = [](void* p) { delete static_cast<Builtin*>(p); };
    if (api->xCreateTokenizer(api, kName, builtin.get(), &wrapper, forget) != SQLITE_OK) return fail(sqlite_error_text(db));
    (void)builtin.release();
    return {};
}

}  // namespace brimel::store
