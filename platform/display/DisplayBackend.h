#pragma once
// What the display layer needs of a backend. The layer keeps the ids, the
// views and the change notification; a backend only reads its outputs and
// carries out a validated arrangement.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display/DisplayTypes.h"

namespace platform::display {

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;

  // For messages: "simulated rig", "fixture <file>", "XRandR :0".
  virtual std::string Name() const = 0;

  // The outputs as they are now. 1 done; -2 failed with *error set (the layer
  // keeps what it had).
  virtual int32_t Read(std::vector<OutputState>* outputs, std::string* error) = 0;

  // Carries out a batch. testOnly: validate only, change nothing. 1 done;
  // -2 refused with *error set (nothing changed). Use ApplyChanges
  // (Desktop.h) for the shared rules.
  virtual int32_t Apply(const ChangeBatch& batch, bool testOnly, std::string* error) = 0;

  // Whether the layer can answer the display configuration query; without
  // one the query reports the interface as not available.
  virtual bool HasConfiguration() const { return true; }

  // A descriptor that turns readable when the backend has news of its own
  // (X events, hot-plug); -1 when it has none. The layer's owner polls it and
  // calls Refresh. DrainChanges takes the pending news off it.
  virtual int ChangeFd() const { return -1; }
  virtual void DrainChanges() {}
};

}  // namespace platform::display
