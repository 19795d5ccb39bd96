// OpenSSL made to refuse its algorithms for the life of the object: the default properties ask for
// a FIPS provider, which is not loaded, so every fetch (PBKDF2, AES, the random source) fails the
// way an allocation failure inside OpenSSL would.
#pragma once

#include <openssl/evp.h>

namespace brimel::test {

class RefusedOpenSsl {
public:
    RefusedOpenSsl() { EVP_set_default_properties(nullptr, "fips=yes"); }
    ~RefusedOpenSsl() { EVP_set_default_properties(nullptr, ""); }
    RefusedOpenSsl(const RefusedOpenSsl&) = delete;
    RefusedOpenSsl& operator=(const RefusedOpenSsl&) = delete;
};

}  // namespace brimel::test
