// SPDX-License-Identifier: MIT
#include "host/session/pacing.h"

#include "host/command_line/options.h"

namespace kelmori {

// fps_max is tested first, so it wins even when a rate is given; with neither, the kind is
// Refresh.
Pacing pacing_of(const Options& options) {
  if (options.fps_max) return {.kind = Pacing::Kind::Unthrottled};
  if (options.fps_given) return {.kind = Pacing::Kind::Fixed, .fps = options.fps};
  return {.kind = Pacing::Kind::Refresh};
}

}  // namespace kelmori
