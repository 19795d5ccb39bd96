/*
 * Runs the commands that read a clip's image or copy text and pictures, through the dispatcher and
 * against a fake app. For the image commands a clip id leads to a database row, the row's content
 * to a file below the brimel folder, and the file to Base64 text or to pixels on the clipboard.
 * The tests break that chain at each link: no row, a path leading outside, an unreadable file,
 * bytes that are no picture, a clipboard that refuses. Clipboards here live in memory, so contents
 * and write attempts can be checked afterwards.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/clipboard.hpp"
#include "commands/dispatcher.hpp"
#include "store/database.hpp"
#include "clipboard/image_codec.hpp"
#include "store/sqlite.hpp"
#include "support/dispatch.hpp"
#include "support/fake_app.hpp"
#include "support/temp_dir.hpp"

namespace brimel::commands {
namespace {

namespace fs = std::filesystem;
using test::FakeApp;
using ::testing::HasSubstr;

constexpr const char* kNoRowsText = "Query returned no rows";

using test::call;

Result<std::string> call_with_id(AppHandle& app, std::string_view name, const std::string& id) {
    SortedJson args;
    args["id"] = id;
    return call(app, name, std::move(args));
}

using test::error_of;

// Written out here so that the command's encoder is checked by separate code. Each character adds
// six bits, and a byte is taken as soon as eight are there: "AQI=" holds 0, 16 and 8 and gives the
// bytes 1 and 2. A character outside the alphabet throws, which fails the test.
std::vector<uint8_t> base64_decode(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        // Padding ends the data; the two or four bits still waiting are filler and are dropped.
        if (c == '=') break;
        auto at = alphabet.find(c);
        if (at == std::string::npos) throw std::runtime_error("not Base64");
        acc = (acc << 6) | uint32_t(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Older bits stay in acc above the wanted byte. The cast cuts them off, and the
            // unsigned shift lets them fall out at the top without harm.
            out.push_back(uint8_t(acc >> bits));
        }
    }
    return out;
}

platform::ClipboardImage transparent_sample() {
    // Four RGBA pixels with alpha 255, 128, 0 and 1. The blue pixel is fully transparent and the
    // last nearly so; their colours would be lost if any step multiplied colour by alpha.
    return {2, 2, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 8, 7, 1}};
}

// A clipboard whose next writes fail as scripted; it counts every write attempt.
class ScriptedClipboard : public platform::MemoryClipboard {
public:
    // Replaces what is left of the previous script, so failures a case did not use up cannot leak
    // into the next one.
    void script(std::vector<platform::ClipboardError> failures) {
        std::lock_guard lock(mutex_);
        failures_ = std::move(failures);
    }
    void throw_on_write(bool yes) { throw_ = yes; }
    int attempts() const { return attempts_; }

    platform::ClipboardStatus write_text(const std::string& text) override {
        // A scripted failure returns before the base class stores anything, which keeps the
        // earlier content in place.
        TRY(next());
        return platform::MemoryClipboard::write_text(text);
    }
    platform::ClipboardStatus write_image(const platform::ClipboardImage& image) override {
        TRY(next());
        return platform::MemoryClipboard::write_image(image);
    }

private:
    // Decides the fate of one write. The attempt is counted before anything can fail, so refused
    // and throwing writes count too. Throwing takes precedence over the script, and an empty
    // script means success.
    platform::ClipboardStatus next() {
        ++attempts_;
        if (throw_) throw std::runtime_error("display connection lost");
        std::lock_guard lock(mutex_);
        if (failures_.empty()) return {};
        auto error = failures_.front();
        failures_.erase(failures_.begin());
        return std::unexpected(error);
    }
    // Guards the script, which the test fills and the command's job consumes. The flag and the
    // counter are atomic, so they can be used without this lock.
    std::mutex mutex_;
    std::vector<platform::ClipboardError> failures_;
    std::atomic<bool> throw_{false};
    std::atomic<int> attempts_{0};
};

// Gives each test a fresh app and database, with the images folder already in place. Clips are
// inserted straight into the database, so a test can store contents that no capture would produce.
class ClipboardCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = FakeApp::create();
        brimel_ = app_->folders().app_data() / "brimel";
        fs::create_directories(brimel_ / "images");
    }

    void insert_clip(const std::string& id, const std::string& content, const std::string& type = "image") {
        ASSERT_TRUE(store::execute(
            app_->raw_db(),
            "INSERT INTO clips (id, content, content_type, tags, created_at) VALUES (?1, ?2, ?3, '[]', 1)",
            {id, content, type}));
    }
    static void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // An image clip as the watcher stores it: images/<id>.png below the folder brimel.
    std::vector<uint8_t> capture(const std::string& id, const platform::ClipboardImage& image) {
        auto png = clipboard::encode_png(image).value();
        write_file(brimel_ / "images" / (id + ".png"), png);
        // The content is a path relative to the brimel folder, not to images: "images/c1.png" for
        // the clip c1.
        insert_clip(id, "images/" + id + ".png");
        return png;
    }

    std::unique_ptr<FakeApp> app_;
    fs::path brimel_;
};

TEST_F(ClipboardCommandsTest, GetImageDataAnswersTheFileBytesAsBase64) {
    const auto png = capture("c1", transparent_sample());
    // Any readable file below the folder is served as it is, whatever the clip's type.
    std::vector<uint8_t> every_byte;
    // All 256 byte values occur once, zero included. As 256 leaves a remainder of 1 when divided
    // by 3, the encoded text also has to end in two padding characters.
    for (int b = 0; b < 256; ++b) every_byte.push_back(uint8_t(b));
    write_file(brimel_ / "notes" / "raw.bin", every_byte);
    insert_clip("t1", "notes/raw.bin", "text");

    for (const auto& [id, bytes] : {std::pair{"c1", png}, std::pair{"t1", every_byte}}) {
        SCOPED_TRACE(id);
        auto a = call_with_id(*app_, "get_image_data", id);
        ASSERT_TRUE(a) << a.error();
        const auto text = SortedJson::parse(*a).get<std::string>();
        // Padded Base64 comes in groups of four; the 256 bytes above make 86 groups, or 344
        // characters.
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(base64_decode(text), bytes);
    }
    auto a = call_with_id(*app_, "get_image_data", "c1");
    const auto decoded = base64_decode(SortedJson::parse(a.value()).get<std::string>());
    // These eight bytes are the PNG signature, so the answer is the stored file itself and not its
    // decoded pixels.
    EXPECT_EQ(std::string(decoded.begin(), decoded.begin() + 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // Reading an image changes nothing: no event goes out and the clipboard is not written.
    EXPECT_TRUE(app_->events().empty());
    EXPECT_EQ(app_->fake_clipboard().writes(), 0);
}

TEST_F(ClipboardCommandsTest, AnIdThatNamesNoClipAnswersNoRows) {
    for (const char* command : {"get_image_data", "copy_image_to_clipboard"})
        EXPECT_EQ(error_of(call_with_id(*app_, command, "missing")), kNoRowsText) << command;
}

// Each way out of the folder gets the same refusal from both commands: parent steps, absolute
// paths and symbolic links. The files really exist at places these contents lead to, so a missing
// file cannot be what stops them.
TEST_F(ClipboardCommandsTest, ContentsLeadingOutOfTheImageFolderAreRefusedUnread) {
    // A readable picture wherever an escaping content would lead; served, it would be decoded.
    const auto png = clipboard::encode_png(transparent_sample()).value();
    const fs::path outside = app_->folders().app_data() / "outside.png";
    write_file(outside, png);
    write_file(app_->dir() / "outside.png", png);
    // A link's target is read from the folder holding the link, so two steps up from images reach
    // the picture beside brimel. The second link is a folder in the middle of a path. Neither
    // content contains "..", so looking at the text alone would not catch them.
    fs::create_symlink("../../outside.png", brimel_ / "images" / "escape.png");
    fs::create_symlink(app_->folders().app_data(), brimel_ / "images" / "up");
    app_->fake_clipboard().put_text("earlier");

    // The last content hides a zero byte. Its length, 13 + 1 + 18 = 32, is given explicitly, since
    // a plain literal would end at the zero and leave just "images/ok.png".
    const std::vector<std::string> contents = {
        "../outside.png",
        "images/../../outside.png",
        "images/./../../outside.png",
        "../../../outside.png",
        outside.string(),
        "/etc/hostname",
        "//" + outside.string(),
        "images/escape.png",
        "images/up/outside.png",
        std::string("images/ok.png\0/../../outside.png", 32),
    };
    int n = 0;
    for (const auto& content : contents) {
        SCOPED_TRACE(content);
        const std::string id = "x" + std::to_string(n++);
        insert_clip(id, content);
        for (const char* command : {"get_image_data", "copy_image_to_clipboard"})
            EXPECT_EQ(error_of(call_with_id(*app_, command, id)), commands::kNotAnImageFileText) << command;
    }
    EXPECT_EQ(app_->fake_clipboard().writes(), 0);
    EXPECT_EQ(app_->fake_clipboard().text(), "earlier");

    // A link that stays inside the folder is followed.
    write_file(brimel_ / "images" / "real.png", png);
    // Links are not banned as such; what counts is where the path ends up.
    fs::create_symlink("real.png", brimel_ / "images" / "alias.png");
    insert_clip("alias", "images/alias.png");
    auto a = call_with_id(*app_, "get_image_data", "alias");
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(base64_decode(SortedJson::parse(*a).get<std::string>()), png);
}

// The content is taken as a path whatever the clip's type, so a text clip is simply a file that
// does not exist. Both commands pass on the system's own words for the failure.
TEST_F(ClipboardCommandsTest, FilesThatCannotBeReadAnswerTheSystemsDescription) {
    write_file(brimel_ / "images" / "plain.png", {1, 2, 3});
    write_file(brimel_ / "images" / "locked.png", {1, 2, 3});
    fs::permissions(brimel_ / "images" / "locked.png", fs::perms::none);
    struct Case {
        const char* name;
        std::string content;
        const char* type;
        std::string error;
    };
    std::vector<Case> cases = {
        {"image whose file was deleted", "images/gone.png", "image", "No such file or directory"},
        {"image stored without a file", "[image:640x480]", "image", "No such file or directory"},
        {"text clip", "hello world", "text", "No such file or directory"},
        {"text clip with line breaks", "line one\nline two", "text", "No such file or directory"},
        {"a folder", "images", "image", "Is a directory"},
        {"below a file", "images/plain.png/more", "image", "Not a directory"},
        // A pipe without a writer would block the reader for ever.
        {"a named pipe", "images/pipe.png", "image", "Invalid argument"},
    };
    // The owner may read this pipe, so its error comes from what it is and not from missing
    // permission.
    ASSERT_EQ(::mkfifo((brimel_ / "images" / "pipe.png").c_str(), 0600), 0);
    if (geteuid() != 0)  // root reads any file
        cases.push_back({"no access", "images/locked.png", "image", "Permission denied"});
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "f" + std::to_string(n++);
        insert_clip(id, c.content, c.type);
        for (const char* command : {"get_image_data", "copy_image_to_clipboard"})
            EXPECT_EQ(error_of(call_with_id(*app_, command, id)), c.error) << command;
    }
}

// PNG loses nothing, so the pixels must come back byte for byte, including the colours under
// transparent alpha.
TEST_F(ClipboardCommandsTest, CopyImagePutsTheDecodedPicturesPixelsOnTheClipboard) {
    const auto sample = transparent_sample();
    capture("c1", sample);
    auto a = call_with_id(*app_, "copy_image_to_clipboard", "c1");
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(*a, "null");
    auto placed = app_->fake_clipboard().image();
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->width, sample.width);
    EXPECT_EQ(placed->height, sample.height);
    EXPECT_EQ(placed->rgba, sample.rgba);

    // A JPEG file is read too.
    {
        // JPEG is lossy, so only the size is compared. With 4:2:0 sampling the picture is coded in
        // blocks of 16 by 16 pixels, which 24 by 8 does not fill; the answer must have the true
        // size and not 32 by 16.
        std::vector<uint8_t> rgba(24 * 8 * 4, 200);
        tjhandle handle = tjInitCompress();
        // A null buffer makes the library allocate one, which is why it has to be released with
        // tjFree.
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        ASSERT_EQ(tjCompress2(handle, rgba.data(), 24, 0, 8, TJPF_RGBA, &jpeg, &size, TJSAMP_420, 90, 0), 0);
        write_file(brimel_ / "images" / "photo.jpg", std::vector<uint8_t>(jpeg, jpeg + size));
        tjFree(jpeg);
        tjDestroy(handle);
    }
    insert_clip("j1", "images/photo.jpg");
    ASSERT_TRUE(call_with_id(*app_, "copy_image_to_clipboard", "j1"));
    placed = app_->fake_clipboard().image();
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->width, 24u);
    EXPECT_EQ(placed->height, 8u);
    // JPEG stores no alpha, yet the clipboard image still has four bytes a pixel: 24 * 8 * 4 =
    // 768.
    EXPECT_EQ(placed->rgba.size(), 24u * 8 * 4);
    EXPECT_TRUE(app_->events().empty());
}

// Decoding comes before any write, so a file that is no picture cannot cost the user what was on
// the clipboard.
TEST_F(ClipboardCommandsTest, CopyImageOfBytesThatAreNoImageFailsAndKeepsTheClipboard) {
    write_file(brimel_ / "images" / "n.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    insert_clip("n", "images/n.png");
    app_->fake_clipboard().put_text("earlier");
    EXPECT_EQ(error_of(call_with_id(*app_, "copy_image_to_clipboard", "n")), clipboard::kUnknownImageFormatText);
    EXPECT_EQ(app_->fake_clipboard().text(), "earlier");
    // get_image_data does not look at the bytes.
    EXPECT_TRUE(call_with_id(*app_, "get_image_data", "n"));
}

// Mixed line endings, outer blanks, several scripts and an empty text must all arrive unchanged:
// no trimming, no conversion, and no refusal of an empty text.
TEST_F(ClipboardCommandsTest, CopyToClipboardPlacesTheTextExactlyAsReceived) {
    for (const std::string text : {std::string("line one\r\nline two\nline three"),
                                   std::string("  Grüße — Σίσυφος, 日本語, עברית 🙂\t\n"), std::string()}) {
        SCOPED_TRACE(text);
        SortedJson args;
        args["content"] = text;
        auto a = call(*app_, "copy_to_clipboard", args);
        ASSERT_TRUE(a) << a.error();
        EXPECT_EQ(*a, "null");
        EXPECT_EQ(app_->fake_clipboard().text(), text);
    }
    EXPECT_TRUE(app_->events().empty());
}

// A held clipboard answers its own text as it is, while another failure gets the clipboard error
// prefix. Both copy commands must agree on this.
TEST_F(ClipboardCommandsTest, HeldOrFailingClipboardAnswersItsErrorAndKeepsTheEarlierContent) {
    capture("c1", transparent_sample());
    auto& clipboard = app_->fake_clipboard();
    SortedJson text_args;
    text_args["content"] = "new text";
    const std::string place_error = "Could not place the specified text to the clipboard";
    struct Case {
        const char* name;
        bool held;
        std::optional<std::string> write_failure;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"held by another program", true, std::nullopt, platform::kClipboardHeldText},
        {"failing write", false, place_error, commands::kClipboardErrorPrefix + place_error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard.put_text("earlier");
        clipboard.set_held(c.held);
        clipboard.set_write_failure(c.write_failure);
        EXPECT_EQ(error_of(call(*app_, "copy_to_clipboard", text_args)), c.error);
        EXPECT_EQ(error_of(call_with_id(*app_, "copy_image_to_clipboard", "c1")), c.error);
        // The fault is lifted before the content is read, and so that it does not carry over into
        // the next row.
        clipboard.set_held(false);
        clipboard.set_write_failure(std::nullopt);
        EXPECT_EQ(clipboard.text(), "earlier");
        EXPECT_FALSE(clipboard.image());
    }
    // The count covers successful writes by the commands; the test's own put_text calls and the
    // refused writes do not add to it.
    EXPECT_EQ(clipboard.writes(), 0);
}

// A held clipboard is tried again up to six attempts in all, and any other failure ends the
// attempts at once, even after a held one.
TEST_F(ClipboardCommandsTest, OpeningIsTriedSixTimesAndOnlyWhileHeld) {
    auto scripted = std::make_shared<ScriptedClipboard>();
    app_->set_clipboard(scripted);
    capture("c1", transparent_sample());
    const platform::ClipboardError held = platform::clipboard_held().error();
    const platform::ClipboardError other("Failed to empty the clipboard. Got error code: 5");
    // Only the kind counts: another failure that happens to read like a held clipboard is final.
    const platform::ClipboardError worded_like_held(platform::ClipboardFault::other, platform::kClipboardHeldText);
    struct Case {
        const char* name;
        std::vector<platform::ClipboardError> failures;
        int attempts;
        std::string error;  // empty: success
    };
    // Five held failures leave the sixth attempt free, so the copy succeeds. Seven are more than
    // the six attempts can use, so the held error comes back and one failure stays in the script.
    const std::vector<Case> cases = {
        {"free at once", {}, 1, ""},
        {"free at the sixth attempt", std::vector<platform::ClipboardError>(5, held), 6, ""},
        {"held through six attempts", std::vector<platform::ClipboardError>(7, held), 6, held.text},
        {"another failure is not retried", {other, held}, 1, commands::kClipboardErrorPrefix + other.text},
        {"held, then another failure", {held, other}, 2, commands::kClipboardErrorPrefix + other.text},
        {"a failure worded like a held one", {worded_like_held, held}, 1,
         commands::kClipboardErrorPrefix + worded_like_held.text},
    };
    for (const char* command : {"copy_to_clipboard", "copy_image_to_clipboard"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(command) + ": " + c.name);
            scripted->put_text("earlier");
            scripted->script(c.failures);
            // The counter runs on through all cases, so each case looks at the difference.
            const int before = scripted->attempts();
            SortedJson args;
            if (std::string_view(command) == "copy_to_clipboard")
                args["content"] = "new text";
            else
                args["id"] = "c1";
            auto a = call(*app_, command, args);
            EXPECT_EQ(scripted->attempts() - before, c.attempts);
            if (c.error.empty()) {
                ASSERT_TRUE(a) << a.error();
                EXPECT_EQ(*a, "null");
                // Copying a picture has to push out the earlier text as well, so this check serves
                // both commands.
                EXPECT_NE(scripted->text(), "earlier");
            } else {
                EXPECT_EQ(error_of(a), c.error);
                EXPECT_EQ(scripted->text(), "earlier");
            }
        }
    }
}

// An exception thrown inside the job must come back as the command's error, with its message,
// rather than end the process or leave the caller waiting.
TEST_F(ClipboardCommandsTest, ABlockingJobThatFailsAnswersItsDescription) {
    auto scripted = std::make_shared<ScriptedClipboard>();
    app_->set_clipboard(scripted);
    scripted->throw_on_write(true);
    SortedJson args;
    args["content"] = "x";
    EXPECT_THAT(error_of(call(*app_, "copy_to_clipboard", args)), HasSubstr("display connection lost"));
    // The pool for blocking work carries on.
    scripted->throw_on_write(false);
    EXPECT_TRUE(call(*app_, "copy_to_clipboard", args));
    EXPECT_EQ(scripted->text(), "x");
}

// The image commands need the database to turn the id into a path, so they report the poisoned
// lock. Copying text gets its content with the call and must not depend on the database.
TEST_F(ClipboardCommandsTest, APoisonedDatabaseLockIsAnsweredAndTheTextCopyStillWorks) {
    capture("c1", transparent_sample());
    app_->db().mark_poisoned();
    for (const char* command : {"get_image_data", "copy_image_to_clipboard"})
        EXPECT_EQ(error_of(call_with_id(*app_, command, "c1")), kPoisonedLockText) << command;
    SortedJson args;
    args["content"] = "still copied";
    EXPECT_TRUE(call(*app_, "copy_to_clipboard", args));
    EXPECT_EQ(app_->fake_clipboard().text(), "still copied");
}

// Only home and temp are set, so there is no data folder to resolve a content against. The row is
// looked up first: a missing id still answers that there are no rows, and only an existing clip
// gets as far as the unknown path.
TEST(ClipboardCommandsWithoutDataFolder, AnswerUnknownPathAfterTheQuery) {
    auto dir = std::make_unique<test::TempDir>();
    platform::KnownFolders folders;
    folders.home = dir->path() / "home";
    folders.temp = dir->path();
    auto conn = store::init_database_at(dir->path() / "db" / "brimel.db");
    ASSERT_TRUE(conn) << conn.error();
    // The temporary folder is handed over to the app and lasts as long as it does. The folder
    // paths and the database are therefore prepared beforehand, as dir is empty after this line.
    FakeApp app(std::move(*conn), folders, std::move(dir), std::make_unique<Runtime>(2, 1));
    ASSERT_TRUE(
        store::execute(app.raw_db(),
                       "INSERT INTO clips (id, content, content_type, tags, created_at) VALUES ('c1', 'images/c1.png', "
                       "'image', '[]', 1)"));
    for (const char* command : {"get_image_data", "copy_image_to_clipboard"}) {
        EXPECT_EQ(error_of(call_with_id(app, command, "c1")), "unknown path") << command;
        EXPECT_EQ(error_of(call_with_id(app, command, "missing")), kNoRowsText) << command;
    }
}

}  // namespace
}  // namespace brimel::commands
