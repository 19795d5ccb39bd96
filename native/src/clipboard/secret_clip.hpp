// What makes a new text clip a secret, wherever it came from (a copy, the browser): its mark, its
// lifetime and the event that tells the page one was caught.
#pragma once

#include "handle/app_handle.hpp"
#include "store/records.hpp"

namespace brimel::clipboard {

// Types a new text clip by its content, or as a secret when its owner marked it one; a secret is
// kept `secret_ttl_minutes` from the clip's creation time, which must be set. Reads the setting
// under the DbState lock: call it without holding it.
void type_text_clip(AppHandle& app, store::Clip& clip, bool marked_secret = false);

// `secret-detected` for a stored secret clip: its id and its first 20 characters.
void announce_secret(AppHandle& app, const store::Clip& clip);

}  // namespace brimel::clipboard
