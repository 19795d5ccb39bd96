// A secrets store whose saves wait until the test opens the gate, as a save at the real work
// factor does for seconds.
#pragma once

#include <string>

#include "secrets/secrets_store.hpp"
#include "support/gate.hpp"

namespace brimel::test {

class GatedSecretsStore : public secrets::MemorySecretsStore {
public:
    Status set_secret(const std::string& name, const std::string& value) override {
        gate.pass();
        return secrets::MemorySecretsStore::set_secret(name, value);
    }
    Gate gate;
};

}  // namespace brimel::test
