// Writes the seed files that only code can make into the folder given: bundles exported from a
// small database (plain and encrypted), the secrets snapshot's layers, small PNG and JPEG images,
// and minisign keys and signatures. The committed seeds
// under corpus/ were made with it: make_fuzz_seeds native/fuzz/corpus
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <turbojpeg.h>

#include "bundle/bundle_export.hpp"
#include "clipboard/image_codec.hpp"
#include "fuzz_database.hpp"
#include "secrets/age_body.hpp"
#include "secrets/snapshot_compression.hpp"
#include "secrets/snapshot_file.hpp"
#include "store/sqlite.hpp"
#include "support/minisign_signer.hpp"
#include "util/base64.hpp"

namespace fs = std::filesystem;
using namespace brimel;

namespace {

// Prints the reason and returns 1, so that a caller can report and pass on the exit status in one
// return statement.
int failed(const std::string& what) {
    std::fprintf(stderr, "make_fuzz_seeds: %s\n", what.c_str());
    return 1;
}

// Creates the missing folders of the path first, so an empty corpus folder will do. An existing
// seed of the same name is overwritten.
void write(const fs::path& path, std::span<const uint8_t> bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void write(const fs::path& path, std::string_view text) {
    write(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// A 4x3 gradient: PNG through the core's encoder, JPEG (colour and grey) through libturbojpeg.
int write_images(const fs::path& out) {
    platform::ClipboardImage image{.width = 4, .height = 3, .rgba = {}};
    // Red climbs from 0 to 220 and green falls from 255 to 35 over the 12 pixels, so neither wraps
    // a byte. Alpha alternates between 90 and 255, which gives the PNG partly transparent pixels.
    for (uint32_t i = 0; i < image.width * image.height; ++i)
        image.rgba.insert(image.rgba.end(), {uint8_t(i * 20), uint8_t(255 - i * 20), 128, uint8_t(i % 2 ? 255 : 90)});
    auto png = clipboard::encode_png(image);
    if (!png) return failed(png.error());
    write(out / "image_decode_fuzz" / "rgba.png", *png);
    for (auto [name, subsampling] : {std::pair<const char*, int>{"color.jpg", TJSAMP_420}, {"gray.jpg", TJSAMP_GRAY}}) {
        tjhandle jpeg = tjInitCompress();
        unsigned char* bytes = nullptr;
        unsigned long size = 0;
        // The pitch of 0 means rows without padding, here 16 bytes each. As bytes starts null, the
        // library allocates the output, which is why tjFree releases it.
        const int status = tjCompress2(jpeg, image.rgba.data(), int(image.width), 0, int(image.height), TJPF_RGBA, &bytes,
                                       &size, subsampling, 80, 0);
        // The span only views the library's buffer, so the write comes before tjFree. The failure
        // return waits until both the buffer and the handle are released.
        if (status == 0) write(out / "image_decode_fuzz" / name, std::span(bytes, size));
        tjFree(bytes);
        tjDestroy(jpeg);
        if (status != 0) return failed("JPEG encoding failed");
    }
    return 0;
}

// One signer makes the key and all the signatures. The signed text "package" is the same seven
// bytes the minisign target checks signatures against.
void write_signatures(const fs::path& out) {
    const test::MinisignSigner signer;
    write(out / "minisign_fuzz" / "pubkey.txt", signer.pubkey());
    write(out / "minisign_fuzz" / "prehashed.minisig", signer.sign("package"));
    write(out / "minisign_fuzz" / "legacy.minisig", signer.sign("package", {.prehashed = false}));
    // The signature is pasted in unescaped, so it must hold no quote or backslash. The last piece
    // closes its string, the platform entry, the platforms and the document.
    write(out / "release_manifest_fuzz" / "signed.json",
          R"({"version":"1.6.0","platforms":{"linux-x86_64":{"url":"https://dl.example.com/p","signature":")" +
              signer.manifest_signature("package") + "\"}}}");
}

// Project 'p1' comes before the clip that names it, as fresh_database turns foreign keys on;
// 'inbox' is already there. The raw string keeps the backslash of \d as written.
constexpr const char* kSeedRows = R"sql(
INSERT INTO projects (id, name, color, created_at, updated_at) VALUES ('p1', 'Travail', '#22c55e', 1700000000, 1700000000);
INSERT INTO clips (id, content, content_type, project_id, tags, created_at) VALUES
  ('c1', 'https://example.com/a', 'url', 'p1', '["web"]', 1700000001),
  ('c2', '{"k": [1, 2]}', 'json', 'inbox', '[]', 1700000002);
INSERT INTO vault_items (title, content, folder, shortcut, created_at, updated_at) VALUES
  ('Salut', 'Bonjour !', 'General', 'salut', 1700000003, 1700000004);
INSERT INTO rules (id, name, pattern, action_type, action_value) VALUES
  ('r1', 'Tickets', 'JIRA-\d+', 'tag', 'ticket');
INSERT INTO webhooks (id, name, url, content_types, created_at) VALUES
  ('w1', 'Recepteur', 'http://127.0.0.1:9/hook', '["url"]', 1700000005);
)sql";

}  // namespace

// Stops at the first failure with status 1, leaving the seeds already written in place. The images
// come last, and their status becomes the program's.
int main(int argc, char** argv) {
    if (argc != 2) return failed("usage: make_fuzz_seeds <corpus folder>");
    const fs::path out = argv[1];

    auto db = fuzz::fresh_database();
    if (auto seeded = store::exec_batch(db.get(), kSeedRows); !seeded) return failed(seeded.error());
    for (auto [name, password] : {std::pair<const char*, const char*>{"plain.bundle", nullptr},
                                  {"encrypted.bundle", "fuzz-password"}}) {
        bundle::BundleExportOptions options;
        // Without a password the option keeps its default, which gives the plain bundle. The other
        // password must stay equal to the one in the bundle target, or that seed no longer opens.
        if (password) options.password = password;
        auto exported = bundle::export_bundle(db.get(), options);
        if (!exported) return failed(exported.error());
        // The export answers Base64 text while the target takes the file's raw bytes, so it is
        // decoded before writing.
        auto bytes = base64_decode(exported->data_base64);
        if (!bytes) return failed("export answered bad Base64");
        write(out / "bundle_fuzz" / name, *bytes);
    }

    secrets::SnapshotContents contents;
    secrets::ClientData& client = contents.clients[secrets::client_id_of("brimel")];
    // One entry without an expiry and one with it, so the table seed holds both forms.
    client.entries[{'k', 'e', 'y'}] = {.value = {'v', 'a', 'l', 'u', 'e'}, .expiry = std::nullopt};
    client.entries[{'t', 'o', 'k'}] = {.value = std::vector<uint8_t>(40, 'x'), .expiry = secrets::Timestamp{1700000000, 5}};
    client.store_created = {1700000000, 0};
    client.last_scan = secrets::Timestamp{1700000100, 0};
    const auto table = secrets::encode_client_table(contents);
    const auto compressed = secrets::compress(table);
    // The four letters are followed by 28 zero bytes. This must match kSeedPassphrase in the
    // snapshot target, and the work factor 1 below must not exceed its limit of 2.
    const std::array<uint8_t, 32> passphrase = {'f', 'u', 'z', 'z'};
    auto body = secrets::seal_age_body(passphrase, compressed, 1);
    if (!body) return failed(body.error());
    // The first byte picks the layer the target feeds the rest to.
    auto with_layer = [](uint8_t layer, std::span<const uint8_t> bytes) {
        std::vector<uint8_t> seed{layer};
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        return seed;
    };
    // The target takes the first byte modulo 3: 0 opens the body, 1 decompresses, 2 decodes the
    // table. All three seeds hold the same contents, each entering one layer further in.
    write(out / "secrets_snapshot_fuzz" / "age_body", with_layer(0, *body));
    write(out / "secrets_snapshot_fuzz" / "compressed_table", with_layer(1, compressed));
    write(out / "secrets_snapshot_fuzz" / "table", with_layer(2, table));

    write_signatures(out);
    return write_images(out);
}
