/*
 * Makes a uniquely named folder with mkdtemp and deletes its tree with the object.
 */
#include "support/temp_dir.hpp"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace brimel::test {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "brimel-test-XXXXXX").string();
    // Writes the chosen name over the X's in tmpl itself.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // With an error code, remove_all reports failures without throwing from the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace brimel::test
