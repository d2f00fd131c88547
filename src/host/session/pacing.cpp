#include "host/session/pacing.h"

#include "host/command_line/options.h"

namespace kelmori {

Pacing pacing_of(const Options& options) {
  if (options.fps_max) return {Pacing::Kind::Unthrottled};
  if (options.fps_given) return {Pacing::Kind::Fixed, options.fps};
  return {Pacing::Kind::Refresh};
}

}  // namespace kelmori
