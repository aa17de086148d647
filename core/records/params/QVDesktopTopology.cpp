#include "core/records/params/QVDesktopTopology.h"

#include <cstring>

int SQVDesktopTopology::CopyFrom(const SQVDesktopTopology& other) noexcept {
  if (&other == this) return 1;
  if (paths.CopyFrom(other.paths) != 1 || modes.CopyFrom(other.modes) != 1 ||
      targets.CopyFrom(other.targets) != 1) {
    Release();
    return 0;
  }
  kind = other.kind;
  topology = other.topology;
  std::memcpy(reserved, other.reserved, sizeof(reserved));
  return 1;
}

void SQVDesktopTopology::Reset() noexcept {
  kind = kQVTopologyKindNone;
  topology = 0;
  std::memset(reserved, 0, sizeof(reserved));
  paths.Clear();
  modes.Clear();
  targets.Clear();
}

void SQVDesktopTopology::Release() noexcept {
  Reset();
  paths.Release();
  modes.Release();
  targets.Release();
}
