/*
 * Drives the vault commands through the dispatcher and checks what they answer, what they leave in
 * the database and what key the vault holds. A command travels as JSON text into invoke_handler
 * and comes back through a callback, which the helpers turn into a plain return value. The tests
 * then look behind the answer, at the settings and credentials tables and at the vault state under
 * its lock. Time is steered in two ways: a fixed clock for the lock made at the next command, and
 * a shortened minute for the timer. The last test sends calls as the bridge does and scans memory
 * for leftover passwords.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "commands/dispatcher.hpp"
#include "crypto.hpp"
#include "store/connection.hpp"
#include "store/sqlite.hpp"
#include "support/fake_app.hpp"
#include "support/memory_scan.hpp"
#include "support/refused_openssl.hpp"
#include "util/clock.hpp"
#include "util/secret_memory.hpp"

namespace brimel::commands {
namespace {

using test::FakeApp;

// Turns the callback style of invoke_handler into a blocking call. The callback shares ownership
// of the promise, so an answer that arrives after the wait has given up still has something valid
// to write to.
Result<std::string> call(AppHandle& app, std::string_view name, const std::string& args_json = "{}") {
    auto promise = std::make_shared<std::promise<Result<std::string>>>();
    auto answer = promise->get_future();
    invoke_handler(app, name, SortedJson::parse(args_json), [promise](Result<std::string> r) {
        promise->set_value(std::move(r));
    });
    // A command that never answers becomes an ordinary error here, so the test fails with a
    // readable text instead of hanging.
    if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return fail("<no answer>");
    return answer.get();
}

// A success is wrapped in a marker text, so comparing with an expected error fails and shows the
// answer that came instead.
std::string error_of(const Result<std::string>& r) { return r ? "<answered " + *r + ">" : r.error(); }

// Quotes and escapes the text, so a password with quotes or backslashes still makes valid JSON.
std::string json_text(const std::string& s) { return to_json_text(SortedJson(s)); }

// A wrong password is not an error: the command answers "true" or "false", and fails only when it
// could not decide, for instance when the key derivation breaks.
Result<std::string> unlock(AppHandle& app, const std::string& password) {
    return call(app, "vault_unlock", "{\"masterPassword\":" + json_text(password) + "}");
}

// Takes the members of the JSON object without the braces, so a test can leave a field out, set it
// to null or make it empty, which are different cases for url.
Result<std::string> save(AppHandle& app, const std::string& fields) {
    return call(app, "vault_save_credential", "{" + fields + "}");
}

// An absent row and a failed query both come back as nullopt.
std::optional<std::string> setting(FakeApp& app, const std::string& key) {
    auto v = store::query_single_value<std::string>(app.raw_db(), "SELECT value FROM settings WHERE key = ?1", {key});
    if (!v) return std::nullopt;
    return *v;
}

// COUNT(*) gives one row even for an empty table, so no credentials reads as 0 and not as a
// missing value.
int64_t count_credentials(FakeApp& app) {
    return *store::query_single_value<int64_t>(app.raw_db(), "SELECT COUNT(*) FROM credentials");
}

// Labels are not unique in the table, so this fits only labels the test has saved once.
std::string only_id(FakeApp& app, const std::string& label) {
    return *store::query_single_value<std::string>(app.raw_db(), "SELECT id FROM credentials WHERE label = ?1",
                                                   {label});
}

// The first password given to a fresh vault becomes its password; later ones are compared with the
// stored check value. The test follows one vault from locked, through wrong attempts, to open.
TEST(VaultUnlock, FirstEstablishesThenRightPasswordOpensAndWrongOneWritesNothing) {
    auto app = FakeApp::create();
    EXPECT_EQ(error_of(save(*app, R"("label":"a","username":"u","password":"p")")), "Vault is locked. Unlock it first.");
    EXPECT_EQ(error_of(call(*app, "vault_get_password", R"({"id":"x"})")), "Vault is locked. Unlock it first.");

    EXPECT_EQ(unlock(*app, "Correct horse"), "true");
    auto salt = setting(*app, "vault_salt");
    auto verify = setting(*app, "vault_verify");
    ASSERT_TRUE(salt && verify);
    EXPECT_EQ(salt->size(), 32u);
    EXPECT_EQ(salt->find_first_not_of("0123456789abcdef"), std::string::npos);
    // 60 Base64 characters hold 43 to 45 bytes: the 15 of the check text "brimel-vault-ok" and 28
    // to 30 that sealing adds.
    EXPECT_EQ(verify->size(), 60u);

    // The second lock finds nothing to forget and still answers null, so callers need not know the
    // state first.
    EXPECT_EQ(call(*app, "vault_lock"), "null");
    EXPECT_EQ(call(*app, "vault_lock"), "null");
    // The password counts exactly as typed: a changed case or a blank at either end makes it
    // wrong, and the empty one is wrong rather than an error.
    for (const std::string wrong : {"correct horse", "Correct horse ", " Correct horse", ""}) {
        EXPECT_EQ(unlock(*app, wrong), "false") << wrong;
    }
    // Had a wrong attempt replaced the salt or the check value, the right password would no longer
    // open the vault.
    EXPECT_EQ(setting(*app, "vault_salt"), salt);
    EXPECT_EQ(setting(*app, "vault_verify"), verify);
    EXPECT_EQ(error_of(save(*app, R"("label":"a","username":"u","password":"p")")), "Vault is locked. Unlock it first.");
    EXPECT_EQ(count_credentials(*app), 0);

    EXPECT_EQ(unlock(*app, "Correct horse"), "true");
    // Copies the key out in one statement, so the vault's lock is released before the next command
    // needs it.
    CryptoKey held = *(*app->vault().lock())->key;
    EXPECT_EQ(held, *derive_password_key("Correct horse", *salt));
    // A wrong password leaves an unlocked vault unlocked with its key.
    EXPECT_EQ(unlock(*app, "nope"), "false");
    EXPECT_EQ((*app->vault().lock())->key, held);
    EXPECT_EQ(save(*app, R"("label":"a","username":"u","password":"p")"), "null");
}

// Starts from settings that are only partly there or damaged. Each case unlocks twice, because the
// first attempt may itself write settings that decide the second.
TEST(VaultUnlock, CheckValueStates) {
    struct Case {
        const char* name;
        bool salt_present;
        const char* verify;  // nullptr: absent
        const char* first;
        const char* second;
    };
    // In the first case the first unlock stores the check value that the second then matches. In
    // the last, "AAAA" decodes to 3 bytes, less than sealing alone adds to a text.
    const std::vector<Case> cases = {
        {"salted only: establishes under the given password", true, nullptr, "true", "true"},
        {"check value without salt: never opens", false, "VALID", "false", "false"},
        {"check value not Base64", true, "not base64!", "false", "false"},
        {"check value shorter than a blob", true, "AAAA", "false", "false"},
    };
    for (const auto& c : cases) {
        auto app = FakeApp::create();
        const std::string salt = "00112233445566778899aabbccddeeff";
        if (c.salt_present)
            ASSERT_TRUE(
                store::execute(app->raw_db(), "INSERT INTO settings (key, value) VALUES ('vault_salt', ?1)", {salt}));
        if (c.verify) {
            // "VALID" is a marker in the table, replaced by a real value here since sealing needs
            // a key derived at run time.
            std::string verify = c.verify;
            if (verify == "VALID")  // a genuine check value for "pw" under some other salt
                verify = base64_encode(*encrypt_bytes(*derive_password_key("pw", salt), std::string("brimel-vault-ok")));
            ASSERT_TRUE(store::execute(app->raw_db(), "INSERT INTO settings (key, value) VALUES ('vault_verify', ?1)", {verify}));
        }
        // For the case without a salt, "pw" is the very password the check value was made with; it
        // still fails, because the salt that went into that key is not in the settings.
        EXPECT_EQ(unlock(*app, "pw"), c.first) << c.name;
        EXPECT_EQ(unlock(*app, "pw"), c.second) << c.name;
        // A salt already stored must survive both attempts, whether they opened the vault or not,
        // since the key depends on it.
        if (c.salt_present) EXPECT_EQ(setting(*app, "vault_salt"), salt) << c.name;
        else EXPECT_NE(setting(*app, "vault_salt"), salt) << c.name;
    }
}

// Separates "could not derive a key" from "wrong password": the first answers an error, leaves the
// check value and the held key alone, and can be tried again.
TEST(VaultUnlock, AFailedDerivationAnswersItsErrorAndStoresNothing) {
    auto app = FakeApp::create();
    auto held_key = [&] { return (*app->vault().lock())->key; };
    {
        // The refusal lasts as long as this object, so the inner block ends it before the next
        // real unlock.
        test::RefusedOpenSsl refused;
        EXPECT_EQ(error_of(unlock(*app, "first")), kKeyDerivationFailedText);
    }
    // A check value written here would fix the vault to a password whose key was never made.
    EXPECT_EQ(setting(*app, "vault_verify"), std::nullopt);
    EXPECT_EQ(held_key(), std::nullopt);

    // The salt kept from the failed attempt serves the first real unlock.
    const auto salt = setting(*app, "vault_salt");
    ASSERT_EQ(unlock(*app, "first"), "true");
    EXPECT_EQ(setting(*app, "vault_salt"), salt);
    const auto verify = setting(*app, "vault_verify");
    const auto key = held_key();
    ASSERT_TRUE(verify && key);

    // Unlocked or locked, a failed derivation leaves the vault as it was.
    for (bool locked : {false, true}) {
        // The loop runs unlocked first and then locks, so the second round starts from the same
        // settings with no key held.
        if (locked) ASSERT_EQ(call(*app, "vault_lock"), "null");
        {
            test::RefusedOpenSsl refused;
            EXPECT_EQ(error_of(unlock(*app, "first")), kKeyDerivationFailedText) << locked;
        }
        EXPECT_EQ(setting(*app, "vault_verify"), verify) << locked;
        EXPECT_EQ(held_key(), locked ? std::nullopt : key) << locked;
    }
}

// Two first unlocks race with different passwords. If both could find the settings empty and both
// establish, the stored check value might belong to one password and the held key to the other.
TEST(VaultUnlock, ConcurrentFirstUnlocksLeaveOneConsistentPassword) {
    auto app = FakeApp::create();
    // Each thread writes its own result, and both are read only after the joins, so they need no
    // lock.
    Result<std::string> a, b;
    std::thread ta([&] { a = unlock(*app, "alpha"); });
    std::thread tb([&] { b = unlock(*app, "bravo"); });
    ta.join();
    tb.join();
    ASSERT_TRUE(a && b);
    ASSERT_NE(*a, *b) << "exactly one establishes, the other is a wrong password";
    const std::string winner = *a == "true" ? "alpha" : "bravo";
    const std::string loser = winner == "alpha" ? "bravo" : "alpha";
    // The held key is the one the stored check value was sealed under.
    EXPECT_EQ((*app->vault().lock())->key, *derive_password_key(winner, *setting(*app, "vault_salt")));
    // Asked again one after the other, the passwords must get the same verdicts as in the race,
    // which shows that the settings on disk agree with the key in memory.
    EXPECT_EQ(unlock(*app, loser), "false");
    EXPECT_EQ(unlock(*app, winner), "true");
}

TEST(Credentials, SaveListRevealDelete) {
    auto app = FakeApp::create();
    ASSERT_EQ(unlock(*app, "master"), "true");
    // The project is put in directly because a credential's projectId must refer to an existing
    // row; the unknown "nope" below is refused for that reason.
    ASSERT_TRUE(store::execute(
        app->raw_db(),
        "INSERT INTO projects (id, name, color, created_at, updated_at) VALUES ('p1', 'P', '#fff', 1, 1)"));

    // The four saves cover different inputs: a password with outer blanks, empty texts, a JSON
    // escape with a null url, and a repeated label with no url at all.
    EXPECT_EQ(save(*app, R"("label":"zeta","username":"z","password":" pass word ","url":"https://z.test")"), "null");
    EXPECT_EQ(save(*app, R"("label":"Zulu","username":"","password":"","url":"","projectId":"p1")"), "null");
    EXPECT_EQ(save(*app, R"("label":"alpha","username":"a","password":"p\u00e4ss","url":null)"), "null");
    EXPECT_EQ(save(*app, R"("label":"alpha","username":"b","password":"second")"), "null");
    EXPECT_EQ(error_of(save(*app, R"("label":"x","username":"x","password":"x","projectId":"nope")")),
              "FOREIGN KEY constraint failed");
    // The save refused by the foreign key left no row behind.
    EXPECT_EQ(count_credentials(*app), 4);

    // URL columns: NULL when absent or null, a 40-character blob text for the empty URL.
    auto url_of = [&](const std::string& label) {
        return store::query_single_value<std::string>(
            app->raw_db(), "SELECT COALESCE(encrypted_url, '<null>') FROM credentials WHERE label = ?1", {label});
    };
    // An empty URL is sealed like any other text, so it stays distinct from no URL: 40 Base64
    // characters are 28 to 30 bytes, all of them added by sealing.
    EXPECT_EQ(url_of("Zulu")->size(), 40u);
    EXPECT_EQ(*url_of("zeta") == "<null>", false);
    EXPECT_EQ(*store::query_single_value<int64_t>(
                  app->raw_db(), "SELECT COUNT(*) FROM credentials WHERE label = 'alpha' AND encrypted_url IS NULL"),
              2);

    ASSERT_EQ(call(*app, "vault_lock"), "null");
    // Listing needs no key; byte order puts "Zulu" before "alpha"; url is always null.
    auto listed = call(*app, "vault_get_credentials");
    ASSERT_TRUE(listed);
    const std::string zeta = only_id(*app, "zeta"), zulu = only_id(*app, "Zulu");
    // The first label in the answer must be Zulu's, so both searches stop at the same position. In
    // byte order 'Z' (0x5A) comes before 'a' (0x61).
    EXPECT_EQ(listed->find("\"label\":\"Zulu\""), listed->find("\"label\":"));
    EXPECT_LT(listed->find("\"label\":\"alpha\""), listed->find("\"label\":\"zeta\""));
    // No url appears as a string, although zeta and Zulu both have one stored: the list is made
    // without the key and cannot open them.
    EXPECT_EQ(listed->find("\"url\":\"") , std::string::npos);
    EXPECT_NE(listed->find("{\"id\":\"" + zeta + "\",\"label\":\"zeta\",\"username\":\"z\",\"url\":null,\"project_id\":null}"),
              std::string::npos);
    EXPECT_EQ(call(*app, "vault_get_credentials", R"({"projectId":"p1"})"),
              "[{\"id\":\"" + zulu + "\",\"label\":\"Zulu\",\"username\":\"\",\"url\":null,\"project_id\":\"p1\"}]");
    EXPECT_EQ(error_of(call(*app, "vault_get_password", "{\"id\":\"" + zeta + "\"}")), "Vault is locked. Unlock it first.");

    ASSERT_EQ(unlock(*app, "master"), "true");
    // The answer is JSON text, so the quotes belong to it, and the blanks around the password have
    // survived sealing and opening.
    EXPECT_EQ(call(*app, "vault_get_password", "{\"id\":\"" + zeta + "\"}"), "\" pass word \"");
    EXPECT_EQ(call(*app, "vault_get_password", "{\"id\":\"" + zulu + "\"}"), "\"\"");
    EXPECT_EQ(error_of(call(*app, "vault_get_password", R"({"id":"missing"})")),
              "Credential not found: Query returned no rows");
    // Ids are matched with their case, so the upper-case form of an existing id finds nothing.
    std::string upper = zeta;
    // The cast matters because toupper is undefined for negative char values.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(error_of(call(*app, "vault_get_password", "{\"id\":\"" + upper + "\"}")),
              "Credential not found: Query returned no rows");

    // A password stored as a blob holding the Base64 text reads the same.
    ASSERT_TRUE(store::execute(
        app->raw_db(), "UPDATE credentials SET encrypted_password = CAST(encrypted_password AS BLOB) WHERE id = ?1",
        {zeta}));
    EXPECT_EQ(call(*app, "vault_get_password", "{\"id\":\"" + zeta + "\"}"), "\" pass word \"");
    // The byte 0xFF never occurs in UTF-8, so the stored value fails as text, before Base64 or the
    // key come into play.
    ASSERT_TRUE(
        store::execute(app->raw_db(), "UPDATE credentials SET encrypted_password = X'FF00' WHERE id = ?1", {zeta}));
    EXPECT_EQ(error_of(call(*app, "vault_get_password", "{\"id\":\"" + zeta + "\"}")), "Invalid stored password encoding");
    // These 28 characters are valid Base64 for 21 bytes, fewer than even an empty text takes when
    // sealed, so the failure is reported by decryption and not by the encoding check.
    ASSERT_TRUE(store::execute(app->raw_db(), "UPDATE credentials SET encrypted_password = 'AAAAAAAAAAAAAAAAAAAAAAAAAAAA' WHERE id = ?1", {zeta}));
    EXPECT_EQ(error_of(call(*app, "vault_get_password", "{\"id\":\"" + zeta + "\"}")),
              "Decryption failed \xe2\x80\x94 wrong master password or corrupted data");

    ASSERT_EQ(call(*app, "vault_lock"), "null");
    // Deleting works on a locked vault, and an unknown id answers null as well; only the row count
    // shows that one of the four is gone.
    EXPECT_EQ(call(*app, "vault_delete_credential", "{\"id\":\"" + zeta + "\"}"), "null");
    EXPECT_EQ(call(*app, "vault_delete_credential", R"({"id":"missing"})"), "null");
    EXPECT_EQ(count_credentials(*app), 3);
}

// With a timeout of one minute, the vault locks at the first command that comes 60,000 ms or more
// after the last use of the key. The fixed clocks place commands one millisecond on either side of
// that limit.
TEST(VaultInactivity, LocksAtTheNextCommandOnceOverdue) {
    auto app = FakeApp::create();
    const int64_t t0 = 1'800'000'000'000;
    // Writes the setting straight into the table; the commands pick it up from there on their next
    // run.
    auto set_timeout = [&](const std::string& v) {
        ASSERT_TRUE(store::execute(
            app->raw_db(), "INSERT OR REPLACE INTO settings (key, value) VALUES ('vault_timeout_minutes', ?1)", {v}));
    };
    auto is_unlocked = [&] { return (*app->vault().lock())->key.has_value(); };
    set_timeout("1");
    {
        ScopedFixedClock clock(t0);
        ASSERT_EQ(unlock(*app, "m"), "true");
    }
    {
        ScopedFixedClock clock(t0 + 59'999);
        // This save comes 1 ms before the limit and starts the minute again from t0 + 59,999.
        EXPECT_EQ(save(*app, R"("label":"a","username":"u","password":"p")"), "null");  // a use of the key
    }
    {
        // Listing and deleting need no key: they neither count as use nor lock before time.
        ScopedFixedClock clock(t0 + 59'999 + 59'999);
        EXPECT_TRUE(call(*app, "vault_get_credentials"));
        EXPECT_EQ(call(*app, "vault_delete_credential", R"({"id":"missing"})"), "null");
        EXPECT_TRUE(is_unlocked());
    }
    {
        // Exactly 60,000 ms after the save, so the limit itself already counts as overdue. Had
        // listing or deleting counted as a use, only 1 ms would have passed and the save would
        // succeed.
        ScopedFixedClock clock(t0 + 59'999 + 60'000);
        EXPECT_EQ(error_of(save(*app, R"("label":"b","username":"u","password":"p")")),
                  "Vault is locked. Unlock it first.");
        EXPECT_FALSE(is_unlocked());
    }
    // 0 and unreadable values mean never.
    {
        ScopedFixedClock clock(t0);
        ASSERT_EQ(unlock(*app, "m"), "true");
    }
    int64_t later = t0;
    for (const std::string never : {"0", "abc", "-5", ""}) {
        set_timeout(never);
        // Each round jumps 1,000,000,000 ms, over eleven days, far past any limit that a misread
        // value could turn into minutes.
        later += 1'000'000'000;
        ScopedFixedClock clock(later);
        EXPECT_EQ(call(*app, "vault_get_password", "{\"id\":\"" + only_id(*app, "a") + "\"}"), "\"p\"") << never;
    }
}

// The event follows the loss of a key, not the command: a lock that finds no key sends nothing,
// and a lock for inactivity sends it just as vault_lock does.
TEST(VaultLockEvent, SentOnceForEachKeyForgotten) {
    auto app = FakeApp::create();
    const int64_t t0 = 1'800'000'000'000;
    auto locks = [&] { return app->events_named("vault-locked").size(); };
    // Locking a locked vault tells nothing.
    ASSERT_EQ(call(*app, "vault_lock"), "null");
    EXPECT_EQ(locks(), 0u);
    ASSERT_EQ(unlock(*app, "m"), "true");
    ASSERT_EQ(unlock(*app, "m"), "true");  // a new key in place of the old: no lock
    EXPECT_EQ(locks(), 0u);
    ASSERT_EQ(call(*app, "vault_lock"), "null");
    ASSERT_EQ(call(*app, "vault_lock"), "null");
    EXPECT_EQ(locks(), 1u);
    EXPECT_EQ(app->events_named("vault-locked")[0].payload, "null");

    // Overdue at the next command, even one that needs no key.
    ASSERT_TRUE(store::execute(app->raw_db(),
                               "INSERT OR REPLACE INTO settings (key, value) VALUES ('vault_timeout_minutes', '1')"));
    {
        ScopedFixedClock clock(t0);
        ASSERT_EQ(unlock(*app, "m"), "true");
    }
    ScopedFixedClock clock(t0 + 60'000);
    // The listing succeeds, yet the vault is found overdue on the way and locked, which makes the
    // second event.
    EXPECT_TRUE(call(*app, "vault_get_credentials"));
    EXPECT_EQ(locks(), 2u);
    // The vault is already locked by now, so this refusal adds no third event.
    EXPECT_EQ(error_of(call(*app, "vault_get_password", R"({"id":"x"})")), "Vault is locked. Unlock it first.");
    EXPECT_EQ(locks(), 2u);
}

// The timer's minute is shortened; the lock at the next command keeps real minutes, so only the
// timer can lock within these tests.
struct TimedVault {
    std::unique_ptr<FakeApp> app = FakeApp::create();

    // Sets how long the timer takes a minute to be. It has to happen before the first unlock,
    // which arms the timer.
    explicit TimedVault(std::chrono::milliseconds minute) { (*app->vault().lock())->timer_minute = minute; }
    void set_timeout(const std::string& minutes) {
        ASSERT_TRUE(store::execute(app->raw_db(),
                                   "INSERT OR REPLACE INTO settings (key, value) VALUES ('vault_timeout_minutes', ?1)",
                                   {minutes}));
    }
    bool unlocked() { return (*app->vault().lock())->key.has_value(); }
    // The moment the timer will lock, or nullopt when none is set. It is a copy, so tests can
    // compare it before and after a command.
    std::optional<std::chrono::steady_clock::time_point> due() { return (*app->vault().lock())->lock_due; }
    // Runs `step` (no command when empty) until the vault is locked; false if it still is not after
    // a generous bound.
    bool locks_while(const std::function<void()>& step = {}) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < give_up) {
            if (!unlocked()) return true;
            if (step) step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Looks once more after the deadline, in case the lock fell during the last sleep.
        return !unlocked();
    }
};

// Two minutes of 50 ms make the timer due about 100 ms after the unlock. No command is sent while
// waiting, so the lock can come only from the timer.
TEST(VaultInactivity, TheTimerLocksAnIdleVaultWithNoCommandArriving) {
    TimedVault vault(std::chrono::milliseconds(50));
    vault.set_timeout("2");
    ASSERT_EQ(unlock(*vault.app, "m"), "true");
    EXPECT_TRUE(vault.locks_while());
    // The page hears of it: its open credentials would otherwise stay on screen.
    EXPECT_TRUE(vault.app->wait_for_events("vault-locked", 1));
    // Once the lock has happened, no due moment may remain.
    EXPECT_EQ(vault.due(), std::nullopt);
    EXPECT_EQ(error_of(call(*vault.app, "vault_get_password", R"({"id":"x"})")), "Vault is locked. Unlock it first.");

    // Unlocked again, the timer runs again.
    ASSERT_EQ(unlock(*vault.app, "m"), "true");
    EXPECT_TRUE(vault.locks_while());
}

// 600 minutes of 100 ms are a full minute, so the timer stays out of the way while the test
// compares due moments.
TEST(VaultInactivity, OnlyUsesOfTheKeyDeferTheTimer) {
    TimedVault vault(std::chrono::milliseconds(100));
    vault.set_timeout("600");
    ASSERT_EQ(unlock(*vault.app, "m"), "true");
    ASSERT_EQ(save(*vault.app, R"("label":"a","username":"u","password":"p")"), "null");
    const std::string get_a = "{\"id\":\"" + only_id(*vault.app, "a") + "\"}";

    const auto before_use = vault.due();
    ASSERT_TRUE(before_use);
    ASSERT_EQ(call(*vault.app, "vault_get_password", get_a), "\"p\"");
    const auto after_use = vault.due();
    ASSERT_TRUE(after_use);
    EXPECT_GT(*after_use, *before_use);
    // Listing, deleting and a wrong password use no key.
    EXPECT_TRUE(call(*vault.app, "vault_get_credentials"));
    EXPECT_EQ(call(*vault.app, "vault_delete_credential", R"({"id":"missing"})"), "null");
    EXPECT_EQ(unlock(*vault.app, "not m"), "false");
    EXPECT_EQ(vault.due(), after_use);

    // With a short timeout, listing and deleting without pause still let the timer lock.
    vault.set_timeout("1");
    // This reveal uses the key and so sets the due moment anew under the shorter timeout, 100 ms
    // away; without it the old one would still stand.
    ASSERT_EQ(call(*vault.app, "vault_get_password", get_a), "\"p\"");
    auto list_and_delete = [&] {
        EXPECT_TRUE(call(*vault.app, "vault_get_credentials"));
        EXPECT_EQ(call(*vault.app, "vault_delete_credential", R"({"id":"missing"})"), "null");
    };
    // The two commands run about every 5 ms, many times within the 100 ms. If either put the timer
    // off, the vault would stay open until the bound and the check would fail.
    EXPECT_TRUE(vault.locks_while(list_and_delete));
}

// Zero, text, a negative number and an empty value all leave the timer unarmed.
TEST(VaultInactivity, NoTimerWithoutATimeout) {
    TimedVault vault(std::chrono::milliseconds(20));
    for (const std::string never : {"0", "abc", "-5", ""}) {
        vault.set_timeout(never);
        ASSERT_EQ(unlock(*vault.app, "m"), "true") << never;
        EXPECT_EQ(vault.due(), std::nullopt) << never;
    }
    // A use under "never" puts off the timer armed under a timeout.
    vault.set_timeout("1000");
    // The save arms the timer under the new setting: 1000 minutes of 20 ms are 20 seconds, too
    // long to fire during the test.
    ASSERT_EQ(save(*vault.app, R"("label":"a","username":"u","password":"p")"), "null");
    ASSERT_TRUE(vault.due());
    vault.set_timeout("0");
    ASSERT_EQ(save(*vault.app, R"("label":"b","username":"u","password":"p")"), "null");
    EXPECT_EQ(vault.due(), std::nullopt);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // 25 of the timer's minutes
    EXPECT_TRUE(vault.unlocked());

    // A wait that is still far off does not hold up the end of the program.
    vault.set_timeout("1000000");
    ASSERT_EQ(save(*vault.app, R"("label":"c","username":"u","password":"p")"), "null");
    ASSERT_TRUE(vault.due());
    // The timer is due in 20,000 seconds, over five hours. Destroying the app has to wake that
    // wait, or the test would hang here.
    vault.app.reset();
}

// A password made at run time (the binary holds no copy), kept in a heap buffer the test wipes,
// and its masked twin for the scan.
struct MadePassword {
    std::string text;
    // The scan searches by this masked form, so what it looks for is not itself a readable copy
    // that would be counted.
    test::MaskedText masked;

    explicit MadePassword(size_t length) {
        // None of these characters needs escaping in JSON, so the password can be put into a
        // message as it is.
        static constexpr std::string_view kLetters = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
        std::random_device random;
        text.reserve(64);  // beyond the inline buffer, so that it is wiped where it lies
        for (size_t i = 0; i < length; ++i) {
            text.push_back(kLetters[random() % kLetters.size()]);
            masked.push_back(text.back());
        }
    }
};

// One call as the bridge makes it: the message text in, the answer out into a slot the caller owns.
struct BridgeCall {
    std::string message;  // {"cmd": name, "args": {...}}
    std::optional<Result<std::string>> answer;

    // The message is built by appending. Room for all of it up front avoids regrowth, which would
    // free old buffers with parts of a password still in them.
    BridgeCall() { message.reserve(512); }

    // Runs one command and waits up to 30 seconds. The returned reference points into the answer
    // slot, so it holds only until the next run() or forget().
    const Result<std::string>& run(AppHandle& app) {
        answer.reset();
        std::mutex m;
        std::condition_variable done;
        auto request = read_page_call(message);
        // The request has its own copy of the arguments by now, so the message text is wiped
        // before the command even starts, and also when reading it failed.
        wipe_text(message);
        if (!request) {
            answer.emplace(fail(request.error()));
            return *answer;
        }
        invoke_handler(app, request->name, std::move(request->args), [&](Result<std::string> r) {
            std::lock_guard lock(m);
            answer.emplace(std::move(r));
            // Notified with the mutex still held, so the waiting side cannot return and destroy
            // the condition variable in the middle of this call.
            done.notify_all();
        });
        std::unique_lock lock(m);
        // The condition is checked before sleeping, so an answer that came before the wait began
        // is not missed.
        done.wait_for(lock, std::chrono::seconds(30), [&] { return answer.has_value(); });
        if (!answer) answer.emplace(fail("<no answer>"));
        return *answer;
    }
    // What the bridge does once the page has the answer.
    void forget() {
        // Wiped before the slot is reset, since the reset would release the buffer with the
        // password still in it.
        if (answer && *answer) wipe_text(**answer);
        answer.reset();
    }
};

TEST(VaultMemory, NoPasswordOutlivesItsCommands) {
    struct Case {
        size_t master_length;
        size_t credential_length;
    };
    // Short texts live inside the string objects, long ones on the heap.
    for (const Case c : {Case{11, 40}, Case{40, 11}}) {
        // The two lengths are swapped between the cases, so both the master password and the
        // credential are tried as a short and as a long text.
        MadePassword master(c.master_length), secret(c.credential_length);
        {
            auto app = FakeApp::create();
            BridgeCall call;
            auto run = [&](std::initializer_list<std::string_view> parts) -> const Result<std::string>& {
                // Wipes the previous answer first; after a reveal, that answer is the password
                // itself.
                call.forget();
                for (auto part : parts) call.message += part;
                return call.run(*app);
            };
            const std::string_view unlock_start = R"({"cmd":"vault_unlock","args":{"masterPassword":")", end = "\"}}";
            // The password is passed as a view among the parts and joined only inside the reserved
            // message, so no temporary string ever holds it.
            ASSERT_EQ(run({unlock_start, master.text, end}), "true");
            ASSERT_EQ(run({R"({"cmd":"vault_save_credential","args":{"label":"mail","username":"me","password":")",
                           secret.text, end}), "null");
            const std::string get = R"({"cmd":"vault_get_password","args":{"id":")" + only_id(*app, "mail") + "\"}}";
            for (int round = 0; round < 2; ++round) {
                const auto& revealed = run({get});
                ASSERT_TRUE(revealed);
                // Compares in place, without a substring that would be one more copy. The 2 extra
                // characters are the JSON quotes: 42 for a password of 40.
                EXPECT_TRUE(revealed->size() == secret.text.size() + 2 &&
                            revealed->compare(1, secret.text.size(), secret.text) == 0);
                ASSERT_EQ(run({R"({"cmd":"vault_lock","args":{}})"}), "null");
                // The second round opens an established vault.
                if (round == 0) ASSERT_EQ(run({unlock_start, master.text, end}), "true");
            }
            call.forget();
            // The test's own originals go as well, or the scan would find them.
            wipe_text(master.text);
            wipe_text(secret.text);
            // A worker goes on after its reply (releasing the arguments, wiping its stack): let the
            // pool finish before looking.
            app->runtime().shutdown();

            // The app still exists at this point, so a password kept anywhere in its state would
            // be counted too.
            EXPECT_EQ(test::count_in_writable_memory(master.masked), 0u) << c.master_length;
            EXPECT_EQ(test::count_in_writable_memory(secret.masked), 0u) << c.credential_length;
        }
    }
}

}  // namespace
}  // namespace brimel::commands
