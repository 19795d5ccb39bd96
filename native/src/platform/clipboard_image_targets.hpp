// Which of the owner's targets to ask for an image: only one it lists. An owner that is sending
// a large text in pieces serves nothing else meanwhile, so a guess at a target it does not offer
// would keep the next read waiting.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brimel::platform {

// image/png when listed; otherwise the first listed target among `loadable` (the media types the
// image decoder reads), compared without letter case. Nothing when none is listed.
std::optional<std::string> choose_image_target(const std::vector<std::string>& targets,
                                               const std::vector<std::string>& loadable);

}  // namespace brimel::platform
