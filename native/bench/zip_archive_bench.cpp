// Reading a bundle's ZIP archive when it is not a bundle: 100,000 tiny entries, every one read
// and visited under a raised entry limit, then refused by the default one; and one entry of zeros
// that inflates to 2 GiB, refused at the 64 MiB entry limit. The archives are made once, before
// timing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bundle/zip_archive.hpp"
#include "support/deflated_zeros.hpp"

namespace brimel {
namespace {

using bundle::for_each_zip_entry;

std::vector<uint8_t> many_tiny_entries(int count) {
    std::vector<std::string> names, bytes;
    for (int i = 0; i < count; ++i) {
        names.push_back("entry-" + std::to_string(i) + ".json");
        bytes.push_back(std::to_string(i));
    }
    std::vector<bundle::ZipEntryToWrite> entries;
    for (int i = 0; i < count; ++i) entries.push_back({names[i], bytes[i]});
    auto zip = bundle::write_zip(entries, 1741944604);
    if (!zip) {
        std::fprintf(stderr, "[bench] write_zip: %s\n", zip.error().c_str());
        std::exit(1);
    }
    return std::move(*zip);
}

const std::vector<uint8_t>& hundred_thousand_tiny_entries() {
    static const auto zip = many_tiny_entries(100'000);
    return zip;
}

void BM_ReadManyTinyEntries(benchmark::State& state) {
    const auto& zip = hundred_thousand_tiny_entries();
    for (auto _ : state) {
        int64_t visited = 0;
        const Status status = for_each_zip_entry(
            zip,
            [&](const std::string&, std::string&&) {
                ++visited;
                return Status{};
            },
            {.entries = 100'000});
        if (!status || visited != 100'000) state.SkipWithError("not every entry was read");
    }
    state.counters["archive_MiB"] = static_cast<double>(zip.size()) / (1 << 20);
}

void BM_RefuseManyTinyEntries(benchmark::State& state) {
    const auto& zip = hundred_thousand_tiny_entries();
    for (auto _ : state) {
        const Status status = for_each_zip_entry(zip, [](const std::string&, std::string&&) { return Status{}; });
        if (status) state.SkipWithError("100,000 entries were accepted");
    }
}

void BM_RefuseTwoGibOfZeros(benchmark::State& state) {
    const auto zip = test::zip_of_zeros({{"payload.json", uint64_t{2} << 30}});
    for (auto _ : state) {
        const Status status = for_each_zip_entry(zip, [](const std::string&, std::string&&) { return Status{}; });
        if (status) state.SkipWithError("the 2 GiB entry was accepted");
    }
    state.counters["archive_MiB"] = static_cast<double>(zip.size()) / (1 << 20);
}

BENCHMARK(BM_ReadManyTinyEntries)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RefuseManyTinyEntries)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RefuseTwoGibOfZeros)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace brimel

BENCHMARK_MAIN();
