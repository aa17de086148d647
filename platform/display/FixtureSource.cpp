#include "platform/display/FixtureSource.h"

#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "platform/display/DisplayNames.h"
#include "platform/display/DisplayTiming.h"
#include "platform/display/Edid.h"

namespace platform::display {

namespace {

using json = nlohmann::json;

// A fixture is a few kilobytes; anything far beyond is not one.
constexpr std::uintmax_t kMaxFixtureBytes = 4u << 20;

struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Refuse(const std::string& path, const std::string& message) {
  throw ReadError(path + ": " + message);
}

class Reader {
 public:
  Reader(const json& value, std::string path) : value_(value), path_(std::move(path)) {
    if (!value.is_object()) Refuse(path_, "must be an object");
  }
  // Refuses the keys nobody asked for.
  void Finish() const {
    for (const auto& item : value_.items()) {
      if (known_.count(item.key()) == 0) Refuse(Path(item.key()), "unknown key");
    }
  }
  std::string Path(const std::string& key) const { return path_ + "." + key; }
  bool Has(const std::string& key) {
    known_.insert(key);
    return value_.contains(key) && !value_.at(key).is_null();
  }
  const json& Get(const std::string& key) {
    if (!Has(key)) Refuse(Path(key), "required key is missing");
    return value_.at(key);
  }
  int64_t Integer(const std::string& key, int64_t lo, int64_t hi) { return AsInteger(Get(key), Path(key), lo, hi); }
  int64_t Integer(const std::string& key, int64_t lo, int64_t hi, int64_t fallback) {
    return Has(key) ? Integer(key, lo, hi) : fallback;
  }
  double Number(const std::string& key, double lo, double hi) {
    const json& v = Get(key);
    if (!v.is_number()) Refuse(Path(key), "must be a number");
    const double d = v.get<double>();
    if (!(d >= lo && d <= hi)) Refuse(Path(key), "must lie in " + std::to_string(lo) + ".." + std::to_string(hi));
    return d;
  }
  bool Boolean(const std::string& key, bool fallback) {
    if (!Has(key)) return fallback;
    const json& v = value_.at(key);
    if (!v.is_boolean()) Refuse(Path(key), "must be true or false");
    return v.get<bool>();
  }
  std::string Text(const std::string& key, const std::string& fallback) {
    if (!Has(key)) return fallback;
    const json& v = value_.at(key);
    if (!v.is_string()) Refuse(Path(key), "must be a string");
    std::string s = v.get<std::string>();
    if (s.size() > 256) Refuse(Path(key), "is longer than 256 bytes");
    return s;
  }
  std::vector<int64_t> Integers(const std::string& key, size_t count, int64_t lo, int64_t hi) {
    const json& v = Get(key);
    if (!v.is_array() || v.size() != count) Refuse(Path(key), "must be an array of " + std::to_string(count));
    std::vector<int64_t> out;
    for (size_t i = 0; i < count; ++i) out.push_back(AsInteger(v[i], Path(key) + "[" + std::to_string(i) + "]", lo, hi));
    return out;
  }

  static int64_t AsInteger(const json& v, const std::string& path, int64_t lo, int64_t hi) {
    int64_t n = 0;
    if (v.is_number_integer()) {
      n = v.get<int64_t>();
    } else if (v.is_string() && v.get<std::string>().rfind("0x", 0) == 0) {
      // PCI ids are usually written in hexadecimal.
      const std::string s = v.get<std::string>();
      const auto [end, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), n, 16);
      if (ec != std::errc() || end != s.data() + s.size() || s.size() == 2) Refuse(path, "is not a hexadecimal number");
    } else {
      Refuse(path, "must be an integer");
    }
    if (n < lo || n > hi) Refuse(path, "must lie in " + std::to_string(lo) + ".." + std::to_string(hi));
    return n;
  }

 private:
  const json& value_;
  std::string path_;
  std::set<std::string> known_;
};

DisplayMode ReadMode(const json& value, const std::string& path) {
  Reader r(value, path);
  DisplayMode m;
  m.width = static_cast<int32_t>(r.Integer("width", 1, 16384));
  m.height = static_cast<int32_t>(r.Integer("height", 1, 16384));
  m.bitsPerPixel = static_cast<uint32_t>(r.Integer("bitsPerPixel", 8, 32, 32));
  m.interlaced = r.Boolean("interlaced", false);
  const bool doubleScan = r.Boolean("doubleScan", false);
  if (r.Has("clock")) {
    m.dotClockHz = static_cast<uint64_t>(r.Integer("clock", 1, 10'000'000)) * 1000;
    m.hTotal = static_cast<uint32_t>(r.Integer("htotal", m.width, 65535));
    m.vTotal = static_cast<uint32_t>(r.Integer("vtotal", m.height, 65535));
    m.refreshHz = RefreshRate(m.dotClockHz, m.hTotal, m.vTotal, m.interlaced, doubleScan);
    if (r.Has("refresh")) Refuse(r.Path("refresh"), "give either refresh or clock, htotal and vtotal");
  } else {
    m.refreshHz = r.Number("refresh", 0.001, 1000);
  }
  r.Finish();
  return m;
}

std::vector<uint8_t> ReadHex(const json& value, const std::string& path) {
  const std::string hex = value.get<std::string>();
  std::vector<uint8_t> bytes;
  std::string digits;
  for (char c : hex) {
    if (c == ' ' || c == '\n' || c == '\t') continue;
    digits += c;
  }
  if (digits.size() % 2 != 0) Refuse(path, "an odd number of hexadecimal digits");
  if (digits.size() / 2 > 256 * 128) Refuse(path, "longer than 256 blocks");
  for (size_t i = 0; i < digits.size(); i += 2) {
    uint8_t b = 0;
    const auto [end, ec] = std::from_chars(digits.data() + i, digits.data() + i + 2, b, 16);
    if (ec != std::errc() || end != digits.data() + i + 2) Refuse(path, "is not hexadecimal");
    bytes.push_back(b);
  }
  return bytes;
}

std::vector<uint8_t> ReadEdid(const json& value, const std::string& path, const OutputState& o) {
  if (value.is_string()) return ReadHex(value, path);
  Reader r(value, path);
  EdidFields fields;
  fields.name = r.Text("name", "");
  fields.makerCode = r.Text("maker", fields.makerCode);
  fields.productCode = static_cast<uint16_t>(r.Integer("product", 0, 0xFFFF, 0));
  fields.serialNumber = static_cast<uint32_t>(r.Integer("serial", 0, 0xFFFFFFFF, 0));
  fields.serialText = r.Text("serialText", "");
  if (r.Has("sizeCm")) {
    const auto size = r.Integers("sizeCm", 2, 0, 255);
    fields.widthCm = static_cast<uint8_t>(size[0]);
    fields.heightCm = static_cast<uint8_t>(size[1]);
  }
  auto timing = [&](int32_t w, int32_t h, double rate, const std::string& where) {
    const auto t = ReducedBlankingTiming(w, h, rate);
    if (!t) Refuse(where, "no reduced-blanking timing fits a descriptor");
    fields.timings.push_back(*t);
  };
  if (r.Has("timings")) {
    const json& list = r.Get("timings");
    if (!list.is_array()) Refuse(r.Path("timings"), "must be an array");
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string where = r.Path("timings") + "[" + std::to_string(i) + "]";
      Reader t(list[i], where);
      const auto w = static_cast<int32_t>(t.Integer("width", 1, 4095));
      const auto h = static_cast<int32_t>(t.Integer("height", 1, 4095));
      timing(w, h, t.Number("refresh", 0.001, 1000), where);
      t.Finish();
    }
  } else if (o.preferredMode >= 0) {
    const DisplayMode& m = o.modes[static_cast<size_t>(o.preferredMode)];
    if (m.width <= 4095 && m.height <= 4095) timing(m.width, m.height, m.refreshHz, path);
  }
  if (r.Has("rangeLimits")) {
    Reader l(r.Get("rangeLimits"), r.Path("rangeLimits"));
    EdidRangeLimits limits;
    limits.minVerticalHz = static_cast<uint8_t>(l.Integer("minV", 1, 255));
    limits.maxVerticalHz = static_cast<uint8_t>(l.Integer("maxV", 1, 255));
    limits.minHorizontalKHz = static_cast<uint8_t>(l.Integer("minH", 1, 255));
    limits.maxHorizontalKHz = static_cast<uint8_t>(l.Integer("maxH", 1, 255));
    limits.maxPixelClockMHz = static_cast<uint16_t>(l.Integer("maxClockMHz", 10, 2550));
    l.Finish();
    fields.rangeLimits = limits;
  }
  fields.spoilChecksum = r.Boolean("badChecksum", false);
  const int64_t extensions = r.Integer("extensions", 0, 3, 0);
  for (int64_t i = 0; i < extensions; ++i) fields.extensions.push_back(EmptyCtaExtension());
  r.Finish();
  std::vector<uint8_t> edid;
  std::string why;
  if (!BuildEdid(fields, &edid, &why)) Refuse(path, why);
  return edid;
}

OutputState ReadOutput(const json& value, const std::string& path) {
  Reader r(value, path);
  OutputState o;
  const std::string connector = r.Text("connector", "");
  if (connector.empty()) Refuse(r.Path("connector"), "required, not empty");
  const std::string card = r.Text("card", "");
  o.outputName = connector;
  o.connectorKey = ConnectorKey(card.empty() ? connector : card + "-" + connector);
  o.gdiNumber = static_cast<int32_t>(r.Integer("gdiNumber", 1, 64));
  const bool hasVendor = r.Has("vendorId");
  if (hasVendor != r.Has("deviceId")) Refuse(path, "give vendorId and deviceId together");
  if (hasVendor) {
    o.adapterDeviceId = PciAdapterDeviceId(static_cast<uint16_t>(r.Integer("vendorId", 0, 0xFFFF)),
                                           static_cast<uint16_t>(r.Integer("deviceId", 0, 0xFFFF)));
  } else {
    o.adapterDeviceId = VirtualAdapterDeviceId(connector);
  }
  o.adapterString = r.Text("adapterString", "Virtual display adapter");
  o.connected = r.Boolean("connected", true);
  o.attached = r.Boolean("attached", o.connected);
  if (o.attached && !o.connected) Refuse(r.Path("attached"), "an output without a monitor cannot be attached");
  o.primary = r.Boolean("primary", false);
  o.internalPanel = r.Boolean("internal", IsInternalConnector(connector));
  o.outputTechnology = OutputTechnologyOf(connector);
  if (o.internalPanel && !IsInternalConnector(connector)) o.outputTechnology = DISPLAYCONFIG_OUTPUT_TECHNOLOGY_INTERNAL;
  if (r.Has("position")) {
    const auto p = r.Integers("position", 2, -65536, 65536);
    o.position = POINT{static_cast<int32_t>(p[0]), static_cast<int32_t>(p[1])};
  }
  if (r.Has("workMargins")) {
    const auto m = r.Integers("workMargins", 4, 0, 16384);
    o.workMargins = RECT{static_cast<int32_t>(m[0]), static_cast<int32_t>(m[1]), static_cast<int32_t>(m[2]),
                         static_cast<int32_t>(m[3])};
  }
  const auto orientation = OrientationFromDegrees(static_cast<int32_t>(r.Integer("rotation", 0, 270, 0)));
  if (!orientation) Refuse(r.Path("rotation"), "must be 0, 90, 180 or 270");
  o.orientation = orientation->devModeCode;
  o.crtc = static_cast<int32_t>(r.Integer("crtc", -1, 1024, -1));
  if (r.Has("modes")) {
    const json& list = r.Get("modes");
    if (!list.is_array() || list.size() > 256) Refuse(r.Path("modes"), "must be an array of at most 256 modes");
    for (size_t i = 0; i < list.size(); ++i) o.modes.push_back(ReadMode(list[i], r.Path("modes") + "[" + std::to_string(i) + "]"));
  }
  const int64_t last = static_cast<int64_t>(o.modes.size()) - 1;
  if (o.attached && o.modes.empty()) Refuse(r.Path("modes"), "an attached output needs a mode");
  o.preferredMode = static_cast<int32_t>(r.Integer("preferredMode", 0, last, o.modes.empty() ? -1 : 0));
  o.currentMode = static_cast<int32_t>(r.Integer("currentMode", 0, last, o.attached ? o.preferredMode : -1));
  if (!o.attached) o.currentMode = -1;
  o.savedMode = static_cast<int32_t>(r.Integer("savedMode", 0, last, -1));
  if (r.Has("edid") && o.connected) o.edid = ReadEdid(r.Get("edid"), r.Path("edid"), o);
  o.projector = static_cast<int32_t>(r.Integer("projector", -1, 63, -1));
  r.Finish();
  return o;
}

}  // namespace

int32_t ParseDisplayFixture(std::string_view text, std::vector<OutputState>* outputs, std::string* error) {
  try {
    const json doc = json::parse(text);
    std::vector<OutputState> list;
    {
      Reader r(doc, "$");
      if (r.Integer("version", 1, 1) != 1) Refuse("$.version", "must be 1");
      const json& items = r.Get("outputs");
      if (!items.is_array() || items.empty() || items.size() > 64)
        Refuse("$.outputs", "must be an array of 1..64 outputs");
      for (size_t i = 0; i < items.size(); ++i) list.push_back(ReadOutput(items[i], "$.outputs[" + std::to_string(i) + "]"));
      r.Finish();
    }
    if (outputs != nullptr) *outputs = std::move(list);
    return 1;
  } catch (const json::exception& e) {
    if (error != nullptr) *error = std::string("not JSON: ") + e.what();
  } catch (const ReadError& e) {
    if (error != nullptr) *error = e.what();
  }
  return -2;
}

int32_t FixtureSource::Read(std::vector<OutputState>* outputs, std::string* error) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file_, ec);
  if (ec) {
    if (error != nullptr) *error = "cannot read " + file_.string() + ": " + ec.message();
    return -2;
  }
  if (size > kMaxFixtureBytes) {
    if (error != nullptr) *error = "larger than a fixture can be";
    return -2;
  }
  std::ifstream in(file_, std::ios::binary);
  std::string text(static_cast<size_t>(size), '\0');
  if (!in || !in.read(text.data(), static_cast<std::streamsize>(size))) {
    if (error != nullptr) *error = "cannot read " + file_.string();
    return -2;
  }
  return ParseDisplayFixture(text, outputs, error);
}

}  // namespace platform::display
