#pragma once
// The backend of the virtual sources (the simulated rig and fixture files):
// the source says what is connected; the backend keeps the arrangement that
// apply made (positions, attach state, primary, modes, orientation) and lays
// it over the source's outputs on every read.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display/DisplayBackend.h"

namespace platform::display {

class VirtualSource {
 public:
  virtual ~VirtualSource() = default;
  virtual std::string Name() const = 0;
  // The outputs as the source describes them now. 1, or -2 with *error set.
  virtual int32_t Read(std::vector<OutputState>* outputs, std::string* error) = 0;
  virtual bool CanRotate() const = 0;
};

class VirtualBackend final : public DisplayBackend {
 public:
  explicit VirtualBackend(std::shared_ptr<VirtualSource> source);

  std::string Name() const override;
  int32_t Read(std::vector<OutputState>* outputs, std::string* error) override;
  int32_t Apply(const ChangeBatch& batch, bool testOnly, std::string* error) override;

 private:
  // What apply changed of one connector; a mode is kept by value and dropped
  // once the source no longer lists it.
  struct Arrangement {
    std::optional<POINT> position;
    std::optional<bool> attached;
    std::optional<bool> primary;
    std::optional<DisplayMode> current;
    std::optional<DisplayMode> saved;
    std::optional<uint32_t> orientation;
    std::optional<int32_t> crtc;
  };

  std::shared_ptr<VirtualSource> source_;
  std::map<std::string, Arrangement> arrangements_;
  std::vector<OutputState> state_;
  bool haveState_ = false;
};

}  // namespace platform::display
