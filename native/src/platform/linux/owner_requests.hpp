// Requests to the clipboard's owner, one at a time for as long as it stays the owner. An owner
// that is sending a large text in pieces (INCR) drops whatever else it is asked meanwhile, so a
// read that gave up on it, or asked beside another read, would leave the next read waiting on an
// answer that never comes. GTK finishes every request it sent; the next one goes when it has.
// Everything here runs on the main loop.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brimel::platform {

struct OwnerAnswer {
    std::optional<std::string> bytes;  // none: no owner, or it refused the target
    std::vector<std::string> targets;  // the names a TARGETS answer lists
};

// Asks the owner for `target` once the requests sent before to the same owner are answered;
// `answer` gets what it said. A request whose asker stopped wanting it (`wanted` false when its
// turn comes) is not sent and answered empty.
void ask_owner(std::string target, std::function<bool()> wanted, std::function<void(OwnerAnswer)> answer);

// At a notice of a new owner: whether the clipboard's owner now differs from the one the request
// in flight went to. A program that takes the clipboard again still answers what it was asked;
// another one frees the line for the requests that wait.
bool owner_differs_from_request();

}  // namespace brimel::platform
