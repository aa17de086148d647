#pragma once
// The sticky numbers of \\.\DISPLAYn under a display server that has none of
// its own: a connector-to-number map in the per-machine data folder, with the
// mode last applied through the layer for each connector (its saved mode).
//
// A connector keeps its number for good, also while it is unplugged, so
// labels and stored display numbers stay valid; a new connector gets the
// lowest number no connector holds (n >= 1). The map is written through the
// atomic writer, so a crash leaves the previous map.
//
// {"version": 1, "connectors": [{"key": "card0-HDMI-A-1", "number": 1,
//   "savedMode": {"width": 1920, "height": 1080, "clock": 148500000,
//                 "htotal": 2200, "vtotal": 1125, "interlaced": false}}]}

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/display/DisplayTypes.h"

namespace platform::display {

// The file of the map inside the per-machine data folder.
inline constexpr char kDisplayNumberingFile[] = "DisplayNumbers.json";

// Two modes are one signal when size, scan and timing agree (the rate follows
// from them).
bool SameTiming(const DisplayMode& a, const DisplayMode& b);

class DisplayNumbering {
 public:
  // The map in `file`; an absent file is an empty map. Null with *error set
  // when the file exists but cannot be read or is not a map (it is left as
  // it is for a look).
  static std::unique_ptr<DisplayNumbering> Load(const std::filesystem::path& file, std::string* error);

  const std::filesystem::path& File() const { return file_; }

  // The connector's number; a connector the map does not know gets the
  // lowest free one (*added true: the map needs saving).
  int32_t NumberOf(const std::string& connectorKey, bool* added = nullptr);
  // 0 for a connector the map does not know.
  int32_t Find(const std::string& connectorKey) const;

  std::optional<DisplayMode> SavedMode(const std::string& connectorKey) const;
  // Records the mode of a known connector; false for an unknown one.
  bool SetSavedMode(const std::string& connectorKey, const DisplayMode& mode);
  // Forgets the saved mode (back to the preferred one).
  void ClearSavedMode(const std::string& connectorKey);

  // Writes the map. 1, or -2 with *error set (the file keeps its previous
  // content).
  int32_t Save(std::string* error) const;

 private:
  struct Entry {
    int32_t number = 0;
    std::optional<DisplayMode> saved;
  };
  explicit DisplayNumbering(std::filesystem::path file) : file_(std::move(file)) {}

  std::filesystem::path file_;
  std::map<std::string, Entry> entries_;
};

}  // namespace platform::display
