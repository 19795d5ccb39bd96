/*
 * Checks reading and writing of ZIP archives held in memory. The reading tests take fixture files,
 * generated archives of zeros or the writer's own output, at times with single header bytes
 * overwritten, and run them through read_all, which collects what the visitor receives and the
 * final status. That shows both the error text and how many entries were handed on before it. The
 * writing tests parse the headers at their fixed offsets, read the archive back and let outside
 * programs judge it. The little-endian helpers serve both sides and rely on archives without a
 * comment when they look for the end record.
 */
#include "bundle/zip_archive.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/deflated_zeros.hpp"
#include "support/files.hpp"
#include "support/temp_dir.hpp"

namespace brimel::bundle {
namespace {

namespace fs = std::filesystem;

// The directory comes in as a macro when the test is compiled, so the fixtures are found whatever
// the working directory is.
const fs::path kFixtures = BRIMEL_ZIP_FIXTURES_DIR;
constexpr size_t kMib = size_t{1} << 20;

// The two entries of every fixture (make_fixtures.py writes the same texts).
const std::vector<std::pair<std::string, std::string>> kFixtureEntries = {
    {"manifest.json",
     "{\n  \"schema\": \"brimel-bundle@1\",\n  \"encrypted\": false,\n  \"excluded\": [\n"
     "    \"credentials\",\n    \"secret_clips\",\n    \"sensitive_settings\"\n  ]\n}"},
    {"payload.json",
     R"({"clips":[{"id":"a","content":"hello hello hello"}],"projects":[],"vault_items":[],"rules":[],"webhooks":[]})"},
};

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }
std::vector<uint8_t> fixture(const char* name) { return bytes_of(test::read_file(kFixtures / name)); }

// Entries received before a failure stay in the list, so a test can tell a refusal at the start
// from one halfway through.
struct Visited {
    std::vector<std::pair<std::string, std::string>> entries;
    Status status;
};

// With the default argument the reader's own limits apply: 64 MiB for an entry and 10,000 entries,
// as the cases below show.
Visited read_all(std::span<const uint8_t> archive, ZipReadLimits limits = {}) {
    Visited out;
    out.status = for_each_zip_entry(
        archive,
        [&](const std::string& name, std::string&& bytes) {
            // Entries are appended as they come, repeated names included, so the list shows the
            // order of the visits. The empty Status returned next lets the reading go on.
            out.entries.emplace_back(name, std::move(bytes));
            return Status{};
        },
        limits);
    return out;
}

std::vector<std::string> names_of(const Visited& visited) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : visited.entries) names.push_back(name);
    return names;
}

// Reads a little-endian number of up to 4 bytes, starting from its last and highest byte: 50 4B
// gives 0x4B first, then 0x4B50. Nothing checks the range, so at + size has to stay within the
// span.
uint32_t le(std::span<const uint8_t> bytes, size_t at, int size) {
    uint32_t value = 0;
    for (int i = size; i-- > 0;) value = value << 8 | bytes[at + i];
    return value;
}

// The inverse of le: writes the low byte first, so 3 in two bytes becomes 03 00. It overwrites in
// place and never changes the length, so the other offsets in the archive stay valid.
void put_le(std::vector<uint8_t>& bytes, size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(ZipRead, EverySupportedMethodGivesBothEntriesInOrder) {
    // Each archive holds the same two texts, so a single expected list serves all seven methods.
    for (const char* name : {"stored.zip", "deflate.zip", "deflate64.zip", "bzip2.zip", "lzma.zip", "xz.zip", "zstd.zip"}) {
        const Visited visited = read_all(fixture(name));
        ASSERT_TRUE(visited.status) << name << ": " << visited.status.error();
        EXPECT_EQ(visited.entries, kFixtureEntries) << name;
    }
}

TEST(ZipRead, TheReaderIsChosenForEachEntry) {
    // libunarr alone would pass over the folder entry; here only the Deflate64 entries go to it.
    const Visited visited = read_all(fixture("deflate64_after_folder.zip"));
    ASSERT_TRUE(visited.status) << visited.status.error();
    auto expected = kFixtureEntries;
    // The folder has to arrive as an entry of its own, with empty content and in front of the
    // files.
    expected.insert(expected.begin(), {"docs/", ""});
    EXPECT_EQ(visited.entries, expected);
}

struct Refused {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string text;
};

// Each archive answers its text before any entry is handed on.
void expect_refused(const std::vector<Refused>& cases) {
    for (const auto& c : cases) {
        const Visited visited = read_all(c.bytes);
        ASSERT_FALSE(visited.status) << c.what;
        EXPECT_EQ(visited.status.error(), c.text) << c.what;
        // A reader that handed on the first entry before finding the fault would fail here even
        // with the right text.
        EXPECT_TRUE(visited.entries.empty()) << c.what;
    }
}

// The fixture with the first byte of its first entry's data spoilt (a Deflate block type that
// does not exist).
std::vector<uint8_t> broken_stream(const char* name) {
    std::vector<uint8_t> bytes = fixture(name);
    // A local header has 30 fixed bytes, then the name and the extra field, whose lengths are at
    // offsets 26 and 28. With a 13-byte name and no extra field the data would begin at 43. In
    // 0xFF the two bits for the block type are both set, the value Deflate reserves. at() throws
    // if the sum lies outside the file.
    bytes.at(30 + le(bytes, 26, 2) + le(bytes, 28, 2)) = 0xFF;
    return bytes;
}

// The reader's text after the prefix that every other refusal of the archive carries.
TEST(ZipRead, AnEntryThatCannotBeReadMakesTheArchiveInvalid) {
    // The first entry is the damaged or unreadable one wherever no entry is to be handed on. The
    // encrypted Deflate64 archive answers like the other encrypted one, although Deflate64 has its
    // own text for a bad CRC or stream.
    expect_refused({
        {"encrypted", fixture("encrypted.zip"), "ZIP invalide: Passphrase required for this entry"},
        {"encrypted Deflate64", fixture("encrypted_deflate64.zip"), "ZIP invalide: Passphrase required for this entry"},
        {"bad CRC", fixture("bad_crc_stored.zip"), "ZIP invalide: ZIP bad CRC: 0xcb83a171 should be 0xcb83a18e"},
        {"bad CRC in Deflate64", fixture("bad_crc_deflate64.zip"),
         "ZIP invalide: Entree Deflate64 illisible (CRC faux ou flux corrompu)"},
        {"broken Deflate", broken_stream("deflate.zip"), "ZIP invalide: ZIP decompression failed (-3)"},
        {"broken Deflate64", broken_stream("deflate64.zip"),
         "ZIP invalide: Entree Deflate64 illisible (CRC faux ou flux corrompu)"},
        {"PPMd, which libarchive would read", fixture("ppmd.zip"),
         "ZIP invalide: Methode de compression ZIP non prise en charge: 98"},
    });
}

TEST(ZipRead, AnArchiveWhoseDirectoryCannotBeReadIsInvalid) {
    const std::vector<uint8_t> stored = fixture("stored.zip");
    // Without a comment the end record is exactly the last 22 bytes. Its offset 10 holds the
    // number of entries and offset 16 the start of the central directory.
    const size_t end = stored.size() - 22;
    const size_t first_central = le(stored, end + 16, 4);
    // Works on a copy, so each case differs from the intact archive in one field only.
    const auto patched = [&](size_t at, uint32_t value, int size) {
        std::vector<uint8_t> bytes = stored;
        put_le(bytes, at, value, size);
        return bytes;
    };
    // With one byte cut off, only 21 bytes of the end record remain and it is no longer found. A
    // count of 3 over two entries fails at the third. In a central header, offset 42 points to the
    // local header; the value 1 leads into the middle of the first signature, so entry 1 is
    // refused.
    expect_refused({
        {"empty", {}, "ZIP invalide: fin du repertoire central introuvable"},
        {"random bytes", fixture("random.bin"), "ZIP invalide: fin du repertoire central introuvable"},
        {"truncated", fixture("truncated.zip"), "ZIP invalide: fin du repertoire central introuvable"},
        {"end record cut", {stored.begin(), stored.end() - 1}, "ZIP invalide: fin du repertoire central introuvable"},
        {"directory past the end", patched(end + 16, static_cast<uint32_t>(stored.size()), 4),
         "ZIP invalide: repertoire central hors de l'archive"},
        {"more entries than the directory holds", patched(end + 10, 3, 2),
         "ZIP invalide: repertoire central illisible a l'entree 3"},
        {"local header elsewhere", patched(first_central + 42, 1, 4),
         "ZIP invalide: en-tete local introuvable pour l'entree 1"},
    });
}

TEST(ZipRead, TheVisitorsErrorStopsTheReadingUnchanged) {
    // The second entry would pass the limits: it is never inflated.
    const auto archive = test::zip_of_zeros({{"manifest.json", 10}, {"payload.json", uint64_t{2} << 30}});
    std::vector<std::string> seen;
    const Status status = for_each_zip_entry(archive, [&](const std::string& name, std::string&&) -> Status {
        seen.push_back(name);
        return fail("manifest.json invalide: boom");
    });
    ASSERT_FALSE(status);
    // The visitor's text comes back without the "ZIP invalide: " prefix that the reader puts
    // before its own errors.
    EXPECT_EQ(status.error(), "manifest.json invalide: boom");
    EXPECT_EQ(seen, std::vector<std::string>{"manifest.json"});
}

TEST(ZipRead, ReadingStopsAtTheLimitsWhateverTheEntriesNames) {
    // Only the two sizes are set; the limit on the number of entries keeps its default.
    const ZipReadLimits one_mib{.total_bytes = kMib, .entry_bytes = kMib};
    // Entries without content cannot reach a size limit, so only their number can end the reading.
    const auto tiny = [](int count) {
        std::vector<test::ZeroEntry> entries;
        for (int i = 0; i < count; ++i) entries.push_back({"e" + std::to_string(i), 0});
        return entries;
    };
    struct Case {
        const char* what;
        std::vector<test::ZeroEntry> entries;
        ZipReadLimits limits;
        std::string text;  // empty: read to the end
        size_t visited;    // the first entries, handed on before the failure
    };
    // In the case of the ignored entries, 1 + 524288 bytes fit, but the next 524288 make 1048577,
    // one over 1 MiB, so two entries are handed on before the failure. Too many entries, by
    // contrast, are refused before the first is visited. A limit of whole MiB is named in Mio, one
    // of 1000 bytes in octets.
    const std::vector<Case> cases = {
        {"2 GiB in one entry", {{"payload.json", uint64_t{2} << 30}}, {},
         "ZIP invalide: une entree depasse 64 Mio une fois decompressee", 0},
        {"10 MiB against 1 MiB", {{"payload.json", 10 * kMib}}, one_mib,
         "ZIP invalide: une entree depasse 1 Mio une fois decompressee", 0},
        {"both limits met exactly", {{"payload.json", kMib}}, one_mib, "", 1},
        {"ignored entries count", {{"manifest.json", 1}, {"junk/1", kMib / 2}, {"junk/2", kMib / 2}, {"payload.json", 1}},
         one_mib, "ZIP invalide: le contenu depasse 1 Mio une fois decompresse", 2},
        {"limits in bytes", {{"payload.json", 1001}}, {.total_bytes = 5000, .entry_bytes = 1000},
         "ZIP invalide: une entree depasse 1000 octets une fois decompressee", 0},
        {"as many entries as allowed", tiny(10'000), {}, "", 10'000},
        {"one entry more", tiny(10'001), {}, "ZIP invalide: plus de 10000 entrees", 0},
    };
    for (const auto& c : cases) {
        const Visited visited = read_all(test::zip_of_zeros(c.entries), c.limits);
        EXPECT_EQ(visited.status ? "" : visited.status.error(), c.text) << c.what;
        // Fatal, because the loop below indexes the list up to this count.
        ASSERT_EQ(visited.entries.size(), c.visited) << c.what;
        for (size_t i = 0; i < c.visited; ++i) {
            EXPECT_EQ(visited.entries[i].first, c.entries[i].name) << c.what;
            EXPECT_EQ(visited.entries[i].second, std::string(c.entries[i].size, '\0')) << c.what << " " << i;
        }
    }
}

// The decoder would allocate the whole dictionary the entry's properties ask for before reading.
TEST(ZipRead, AnLzmaEntryAskingForADictionaryBeyondTheEntryLimitIsRefused) {
    const std::vector<uint8_t> original = fixture("lzma.zip");
    // The first entry's data: after the 30-byte local header, its name and extra field; the
    // dictionary size follows 2 bytes of version, 2 of properties size and lc/lp/pb.
    const size_t dictionary_at = 30 + le(original, 26, 2) + le(original, 28, 2) + 5;
    // The untouched fixture has to be within the limit, or the refusals below would not be due to
    // the patched value.
    ASSERT_LE(le(original, dictionary_at, 4), 64 * kMib);
    struct Case {
        uint32_t dictionary;
        std::string text;
    };
    // The limit itself is allowed: 64 MiB, or 67108864 bytes, still decodes, and one byte more is
    // refused. 0xFF800000 asks for 4088 MiB. Only the declared size changes, so the compressed
    // data stays readable in the last case.
    const std::vector<Case> cases = {
        {0xFF800000, "ZIP invalide: une entree LZMA demande un dictionnaire de plus de 64 Mio"},
        {64 * kMib + 1, "ZIP invalide: une entree LZMA demande un dictionnaire de plus de 64 Mio"},
        {64 * kMib, ""},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> archive = original;
        put_le(archive, dictionary_at, c.dictionary, 4);
        const Visited visited = read_all(archive);
        EXPECT_EQ(visited.status ? "" : visited.status.error(), c.text) << c.dictionary;
        // The patched entry is the first, so a refusal leaves nothing visited, while the accepted
        // size gives both entries.
        EXPECT_EQ(visited.entries.size(), c.text.empty() ? 2u : 0u) << c.dictionary;
    }
    // The entry is decoded by the method of its local header, whatever the directory says.
    std::vector<uint8_t> archive = original;
    // This dictionary of 2632 MiB is again far over the limit, but now the directory hides the
    // method.
    put_le(archive, dictionary_at, 0xA4800000, 4);
    const size_t directory_at = le(original, original.size() - 22 + 16, 4);
    // Offset 10 of a central header is the method, and 0 means stored. A check that looked only
    // there would take the entry for uncompressed and never examine its dictionary.
    put_le(archive, directory_at + 10, 0, 2);
    const Visited visited = read_all(archive);
    EXPECT_EQ(visited.status ? "" : visited.status.error(),
              "ZIP invalide: une entree LZMA demande un dictionnaire de plus de 64 Mio");
}

TEST(ZipRead, ManyTinyEntriesAreAllVisitedInOrder) {
    // More entries than the end record can count: the ZIP64 end record counts them.
    std::vector<std::pair<std::string, std::string>> expected;
    // The count in the end record has 16 bits and ends at 65535, so 70,000 entries are beyond it.
    // The one-digit contents go from 0 to 6 in turn, so contents swapped between neighbours would
    // show.
    for (int i = 0; i < 70'000; ++i) expected.emplace_back("e" + std::to_string(i), std::to_string(i % 7));
    std::vector<ZipEntryToWrite> entries;
    for (const auto& [name, bytes] : expected) entries.push_back({name, bytes});
    const auto archive = write_zip(entries, 0);
    ASSERT_TRUE(archive) << archive.error();
    // The default of 10,000 entries would refuse this archive, so the limit is raised for this one
    // reading.
    const Visited visited = read_all(*archive, {.entries = 100'000});
    ASSERT_TRUE(visited.status) << visited.status.error();
    ASSERT_EQ(visited.entries.size(), expected.size());
    EXPECT_EQ(visited.entries, expected);
}

TEST(ZipRead, NamesAreHandedOnExactlyAsStored) {
    // The second argument 3 is needed for "a\0b": built from the literal alone, the string would
    // end at the zero byte and hold only "a". The two manifest names differ only in case and have
    // to stay separate entries.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"docs/", ""},
        {"docs/\xc3\xa9t\xc3\xa9.json", "{\"caf\xc3\xa9\": true}"},  // UTF-8, flagged as such
        {"caf\xe9.txt", std::string("a\0b", 3)},                      // not UTF-8: stored as given
        {"Manifest.json", "upper"},
        {"manifest.json", std::string(100'000, 'x')},
    };
    std::vector<ZipEntryToWrite> entries;
    for (const auto& [name, bytes] : expected) entries.push_back({name, bytes});
    const auto archive = write_zip(entries, 1741944604);
    ASSERT_TRUE(archive) << archive.error();
    const Visited visited = read_all(*archive);
    ASSERT_TRUE(visited.status) << visited.status.error();
    EXPECT_EQ(visited.entries, expected);

    // libzip writes no two entries of one name; other writers do, and each is visited.
    const Visited twice = read_all(test::zip_of_zeros({{"manifest.json", 1}, {"manifest.json", 2}}));
    ASSERT_TRUE(twice.status) << twice.status.error();
    EXPECT_EQ(names_of(twice), (std::vector<std::string>{"manifest.json", "manifest.json"}));
}

// The written headers, read at their fixed offsets.
struct WrittenEntry {
    // Both copies of the fields are kept, since a ZIP repeats them in the local header and in the
    // directory, and a writer could get just one of them right.
    uint32_t local_flags, local_method, local_time, local_date, local_extra;
    uint32_t central_flags, central_method, central_time, central_date, central_extra, central_comment;
};

std::vector<WrittenEntry> headers_of(std::span<const uint8_t> zip, uint32_t& archive_comment) {
    // Holds only for an archive without a comment, which would push the end record further
    // forward. The signature check below catches that.
    const size_t end = zip.size() - 22;
    EXPECT_EQ(le(zip, end, 4), 0x06054b50u) << "no end record where an archive without comment has it";
    archive_comment = le(zip, end + 20, 2);
    std::vector<WrittenEntry> entries;
    // Starts at the directory's offset and takes as many headers as the end record counts. That
    // count has 16 bits, so this suits small archives and not those that need ZIP64.
    for (size_t at = le(zip, end + 16, 4), i = 0; i < le(zip, end + 10, 2); ++i) {
        // The directory is the way to the local header: its offset is at 42, so no local data has
        // to be skipped by length.
        const size_t local = le(zip, at + 42, 4);
        entries.push_back({le(zip, local + 6, 2), le(zip, local + 8, 2), le(zip, local + 10, 2), le(zip, local + 12, 2),
                           le(zip, local + 28, 2), le(zip, at + 8, 2), le(zip, at + 10, 2), le(zip, at + 12, 2),
                           le(zip, at + 14, 2), le(zip, at + 30, 2), le(zip, at + 32, 2)});
        // A central header is 46 fixed bytes plus name, extra field and comment. For
        // "manifest.json" without the other two that is 59.
        at += 46 + le(zip, at + 28, 2) + le(zip, at + 30, 2) + le(zip, at + 32, 2);
    }
    return entries;
}

TEST(ZipWrite, DeflateWithoutDescriptorExtraFieldOrCommentStampedInDosTime) {
    struct Case {
        const char* what;
        std::time_t modified;
        uint32_t dos_time, dos_date;
    };
    // DOS time packs the hour, the minute and half the seconds; the date packs the years since
    // 1980, the month and the day. So 09:30:04 is 18432 + 960 + 2 = 19394. The last second,
    // 23:59:59, loses its odd second and is stored as 58 / 2. The seven year bits end at 127, the
    // year 2107. A time outside 1980 to 2107 becomes midnight on 1 January 1980, whose date is 1
    // << 5 | 1 = 33.
    const std::vector<Case> cases = {
        {"2025-03-14 09:30:04 UTC", 1741944604, 9 << 11 | 30 << 5 | 4 / 2, (2025 - 1980) << 9 | 3 << 5 | 14},
        {"the last DOS second", 4354819199, 23 << 11 | 59 << 5 | 58 / 2, 127 << 9 | 12 << 5 | 31},
        {"one second before 1980", 315532799, 0, 1 << 5 | 1},
        {"1970", 0, 0, 1 << 5 | 1},
        {"2108", 4354819200, 0, 1 << 5 | 1},
    };
    const std::vector<ZipEntryToWrite> entries = {{"manifest.json", kFixtureEntries[0].second},
                                                  {"payload.json", kFixtureEntries[1].second}};
    for (const auto& c : cases) {
        const auto zip = write_zip(entries, c.modified);
        ASSERT_TRUE(zip) << zip.error();
        // Starts at 1 so that the check for 0 passes only if headers_of has really read the
        // length.
        uint32_t archive_comment = 1;
        const auto headers = headers_of(*zip, archive_comment);
        EXPECT_EQ(archive_comment, 0u) << c.what;
        ASSERT_EQ(headers.size(), 2u) << c.what;
        for (const auto& h : headers) {
            // Bit 3 of the flags says that sizes and CRC follow the data in a descriptor. It must
            // be clear in both headers.
            EXPECT_EQ(h.local_flags & 0x8, 0u) << c.what << ": data descriptor";
            EXPECT_EQ(h.central_flags & 0x8, 0u) << c.what << ": data descriptor";
            // Method 8 is Deflate, expected even for contents as short as these.
            EXPECT_EQ(h.local_method, 8u) << c.what;
            EXPECT_EQ(h.central_method, 8u) << c.what;
            EXPECT_EQ(h.local_extra, 0u) << c.what;
            EXPECT_EQ(h.central_extra, 0u) << c.what;
            EXPECT_EQ(h.central_comment, 0u) << c.what;
            EXPECT_EQ(std::pair(h.local_time, h.local_date), std::pair(c.dos_time, c.dos_date)) << c.what;
            EXPECT_EQ(std::pair(h.central_time, h.central_date), std::pair(c.dos_time, c.dos_date)) << c.what;
        }
        // The headers alone do not prove that the data is sound, so the contents are read back
        // too.
        EXPECT_EQ(read_all(*zip).entries, kFixtureEntries) << c.what;
    }
}

// An outside reader's check of a written archive: the command's exit status.
int outside_check(const std::string& command_before_file) {
    // Declared first, so the directory object outlives the command that reads the file in it.
    test::TempDir dir;
    const std::vector<ZipEntryToWrite> entries = {{"manifest.json", kFixtureEntries[0].second},
                                                  {"payload.json", kFixtureEntries[1].second}};
    const auto zip = write_zip(entries, 1741944604);
    // Not 0, so a failure to write the archive cannot pass for a successful check.
    if (!zip) return -1;
    const fs::path file = dir.path() / "brimel-test.brimel";
    test::write_file(file, std::string(zip->begin(), zip->end()));
    // The file path is put in single quotes as the command's last argument. Output is thrown away,
    // so only the exit status counts, and 0 means that the tool accepted the archive.
    return std::system((command_before_file + " '" + file.string() + "' >/dev/null 2>&1").c_str());
}

TEST(ZipWrite, UnzipTestsTheArchiveClean) {
    // Asks the shell whether the tool exists, so a machine without it skips the test instead of
    // failing.
    if (std::system("command -v unzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip is not installed";
    EXPECT_EQ(outside_check("unzip -t"), 0);
}

TEST(ZipWrite, PythonsZipfileFindsNoBadEntryAndNoComment) {
    // testzip() gives None when every CRC matches. The three conditions are joined by "or", and
    // sys.exit turns False into status 0 and True into 1. The script stands in single quotes for
    // the shell, so it uses only double quotes itself.
    EXPECT_EQ(outside_check("python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                            "sys.exit(z.testzip() is not None or z.comment != b\"\" or "
                            "[i.filename for i in z.infolist()] != [\"manifest.json\", \"payload.json\"])'"),
              0);
}

}  // namespace
}  // namespace brimel::bundle
