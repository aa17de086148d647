#include "platform/display/DisplayNumbering.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/display/DisplayTiming.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/Folders.h"

namespace platform::display {

namespace {

using json = nlohmann::json;

// A map of a few connectors is a few kilobytes.
constexpr std::uintmax_t kMaxMapBytes = 1u << 20;
constexpr size_t kMaxConnectors = 4096;
constexpr int64_t kMaxNumber = 9999;

bool IsInteger(const json& v, int64_t lo, int64_t hi) {
  if (!v.is_number_integer()) return false;
  const int64_t n = v.get<int64_t>();
  return n >= lo && n <= hi;
}

// The saved mode as stored; nullopt when it is not one.
std::optional<DisplayMode> ModeFromJson(const json& v) {
  if (!v.is_object()) return std::nullopt;
  for (const char* key : {"width", "height", "clock", "htotal", "vtotal"}) {
    if (!v.contains(key)) return std::nullopt;
  }
  if (!IsInteger(v["width"], 1, 65535) || !IsInteger(v["height"], 1, 65535) ||
      !IsInteger(v["clock"], 0, 100'000'000'000) || !IsInteger(v["htotal"], 0, 65535) ||
      !IsInteger(v["vtotal"], 0, 65535))
    return std::nullopt;
  if (v.contains("interlaced") && !v["interlaced"].is_boolean()) return std::nullopt;
  DisplayMode m;
  m.width = v["width"].get<int32_t>();
  m.height = v["height"].get<int32_t>();
  m.dotClockHz = v["clock"].get<uint64_t>();
  m.hTotal = v["htotal"].get<uint32_t>();
  m.vTotal = v["vtotal"].get<uint32_t>();
  m.interlaced = v.value("interlaced", false);
  m.refreshHz = RefreshRate(m.dotClockHz, m.hTotal, m.vTotal, m.interlaced, false);
  return m;
}

}  // namespace

bool SameTiming(const DisplayMode& a, const DisplayMode& b) {
  return a.width == b.width && a.height == b.height && a.interlaced == b.interlaced && a.dotClockHz == b.dotClockHz &&
         a.hTotal == b.hTotal && a.vTotal == b.vTotal;
}

std::unique_ptr<DisplayNumbering> DisplayNumbering::Load(const std::filesystem::path& file, std::string* error) {
  auto refuse = [&](const std::string& why) -> std::unique_ptr<DisplayNumbering> {
    if (error != nullptr) *error = "the display numbering '" + file.string() + "' " + why;
    return nullptr;
  };
  std::unique_ptr<DisplayNumbering> map(new DisplayNumbering(file));
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (ec && status.type() != std::filesystem::file_type::not_found) return refuse("cannot be examined: " + ec.message());
  if (status.type() == std::filesystem::file_type::not_found) return map;
  if (status.type() != std::filesystem::file_type::regular) return refuse("is not a regular file");
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return refuse("cannot be examined: " + ec.message());
  if (size > kMaxMapBytes) return refuse("is larger than a numbering map can be");
  std::ifstream in(file, std::ios::binary);
  std::string text(static_cast<size_t>(size), '\0');
  if (!in || !in.read(text.data(), static_cast<std::streamsize>(size))) return refuse("cannot be read");

  const json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return refuse("is not JSON text of an object");
  if (!doc.contains("version") || !IsInteger(doc["version"], 1, 1)) return refuse("has no version 1");
  if (!doc.contains("connectors") || !doc["connectors"].is_array()) return refuse("has no connector list");
  const json& list = doc["connectors"];
  if (list.size() > kMaxConnectors) return refuse("lists more connectors than a machine has");
  std::set<int32_t> numbers;
  for (size_t i = 0; i < list.size(); ++i) {
    const json& item = list[i];
    const std::string where = "connectors[" + std::to_string(i) + "]";
    if (!item.is_object() || !item.contains("key") || !item["key"].is_string() || !item.contains("number") ||
        !IsInteger(item["number"], 1, kMaxNumber))
      return refuse("has a bad entry at " + where);
    const std::string key = item["key"].get<std::string>();
    if (key.empty() || key.size() > 256) return refuse("has a bad key at " + where);
    Entry entry;
    entry.number = item["number"].get<int32_t>();
    if (item.contains("savedMode") && !item["savedMode"].is_null()) {
      entry.saved = ModeFromJson(item["savedMode"]);
      if (!entry.saved) return refuse("has a bad saved mode at " + where);
    }
    if (!numbers.insert(entry.number).second) return refuse("gives number " + std::to_string(entry.number) + " twice");
    if (!map->entries_.emplace(key, entry).second) return refuse("lists connector " + key + " twice");
  }
  return map;
}

int32_t DisplayNumbering::Find(const std::string& key) const {
  const auto found = entries_.find(key);
  return found == entries_.end() ? 0 : found->second.number;
}

int32_t DisplayNumbering::NumberOf(const std::string& key, bool* added) {
  if (added != nullptr) *added = false;
  if (const int32_t known = Find(key); known != 0) return known;
  std::set<int32_t> taken;
  for (const auto& [name, entry] : entries_) taken.insert(entry.number);
  int32_t n = 1;
  while (taken.count(n) != 0) ++n;
  entries_[key].number = n;
  if (added != nullptr) *added = true;
  return n;
}

std::optional<DisplayMode> DisplayNumbering::SavedMode(const std::string& key) const {
  const auto found = entries_.find(key);
  return found == entries_.end() ? std::nullopt : found->second.saved;
}

bool DisplayNumbering::SetSavedMode(const std::string& key, const DisplayMode& mode) {
  const auto found = entries_.find(key);
  if (found == entries_.end()) return false;
  found->second.saved = mode;
  return true;
}

void DisplayNumbering::ClearSavedMode(const std::string& key) {
  const auto found = entries_.find(key);
  if (found != entries_.end()) found->second.saved.reset();
}

int32_t DisplayNumbering::Save(std::string* error) const {
  json list = json::array();
  for (const auto& [key, entry] : entries_) {
    json item = {{"key", key}, {"number", entry.number}};
    if (entry.saved) {
      const DisplayMode& m = *entry.saved;
      item["savedMode"] = {{"width", m.width},   {"height", m.height}, {"clock", m.dotClockHz},
                           {"htotal", m.hTotal}, {"vtotal", m.vTotal}, {"interlaced", m.interlaced}};
    }
    list.push_back(std::move(item));
  }
  const json doc = {{"version", 1}, {"connectors", std::move(list)}};
  fs::FsStatus status = file_.has_parent_path() ? fs::CreateFolders(file_.parent_path()) : fs::FsStatus::Success();
  if (status.Ok()) status = fs::WriteFileAtomic(file_, doc.dump(1) + "\n");
  if (!status.Ok()) {
    if (error != nullptr) *error = "cannot save the display numbering: " + status.message;
    return -2;
  }
  return 1;
}

}  // namespace platform::display
