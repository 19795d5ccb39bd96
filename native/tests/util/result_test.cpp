// A dropped result is a build error: the mark is on the type, so a declaration that forgets it is
// still checked. The probe is compiled as the program's own sources are.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "util/result.hpp"

namespace brimel {
namespace {

namespace fs = std::filesystem;

// The status is what pclose answers, 0 when the compiler accepted the probe, or -1 if it could not
// be started.
struct Compiled {
    int status;
    std::string output;
};

// The process id in the folder's name keeps test processes running side by side from overwriting
// each other's probe. Within one process the calls reuse the same path, so they must not overlap.
Compiled compile(const std::string& body) {
    const fs::path dir = fs::temp_directory_path() / ("brimel-result-probe-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The unnamed stream is closed at the end of this statement, so the whole text is on disk
    // before the compiler starts.
    std::ofstream(dir / "probe.cpp") << body;
    // Only the unused-result warning becomes an error. Diagnostics go to standard error, which
    // popen does not capture, so they are redirected into the pipe.
    const std::string command = std::string(BRIMEL_CXX) + " -std=c++2b -fsyntax-only -Werror=unused-result -I " +
                                BRIMEL_SOURCE_DIR + " " + (dir / "probe.cpp").string() + " 2>&1";
    Compiled out{-1, {}};
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.output.append(buffer, n);
        out.status = ::pclose(pipe);
    }
    fs::remove_all(dir);
    return out;
}

TEST(ResultType, DroppingAResultOfAnyDeclarationDoesNotCompile) {
    struct Case {
        const char* name;
        const char* include;
        const char* call;
    };
    const Case cases[] = {
        {"a parser of AI replies", "ai/classification.hpp", "brimel::ai::parse_classification(\"{}\");"},
        {"the path decoder", "http/request_target.hpp", "brimel::http::decode_path_segment(\"a%20b\");"},
        {"a status", "util/result.hpp", "[]() -> brimel::Status { return {}; }();"},
        {"a result with its own error type", "util/file_io.hpp",
         "[]() -> brimel::WriteStatus { return {}; }();"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed compile alone proves little, since a wrong include path fails too. The output
        // must therefore also name the warning.
        const auto dropped = compile(std::string("#include \"") + c.include + "\"\nvoid probe() { " + c.call + " }\n");
        EXPECT_NE(dropped.status, 0) << dropped.output;
        EXPECT_NE(dropped.output.find("unused-result"), std::string::npos) << dropped.output;
        // The same call, its result looked at, compiles: the probe itself is sound.
        const auto kept = compile(std::string("#include \"") + c.include + "\"\nvoid probe() { (void)" + c.call + " }\n");
        EXPECT_EQ(kept.status, 0) << kept.output;
    }
}

TEST(ResultType, ConvertsToAndFromThePlainExpected) {
    std::expected<int, std::string> plain = 3;
    Result<int> result = plain;
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 3);
    Result<int> failed = fail("no");
    EXPECT_EQ(failed.error(), "no");
    // TRY gives the value or returns the error from the enclosing lambda: 3 comes out as 4, while
    // "no" passes through and the addition is never reached.
    const auto through = [](Result<int> r) -> Result<int> { return TRY(r) + 1; };
    EXPECT_EQ(*through(result), 4);
    EXPECT_EQ(through(failed).error(), "no");
    EXPECT_EQ(result, Result<int>(3));
    EXPECT_NE(result, failed);
    EXPECT_EQ(failed, Result<int>(fail("no")));
    EXPECT_EQ(Status(), Status());
}

}  // namespace
}  // namespace brimel
