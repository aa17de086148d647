#include "platform/display/DrmConnectors.h"

#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

#include "platform/display/DisplayNames.h"

namespace platform::display {

namespace {

enum class ReadOutcome { kRead, kMissing, kTooLong, kFailed };

// At most `limit` bytes of a file; kTooLong when it holds more. Sysfs
// attributes report no size, so the bound is kept while reading.
ReadOutcome ReadBounded(const std::filesystem::path& path, size_t limit, std::string* bytes, int* errorCode) {
  bytes->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *errorCode = errno;
    return errno == ENOENT ? ReadOutcome::kMissing : ReadOutcome::kFailed;
  }
  ReadOutcome outcome = ReadOutcome::kRead;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      *errorCode = errno;
      outcome = ReadOutcome::kFailed;
      break;
    }
    if (n == 0) break;
    if (bytes->size() + static_cast<size_t>(n) > limit) {
      outcome = ReadOutcome::kTooLong;
      break;
    }
    bytes->append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  if (outcome != ReadOutcome::kRead) bytes->clear();
  return outcome;
}

// The first line of a small attribute file, without its line end.
std::optional<std::string> ReadWord(const std::filesystem::path& path) {
  std::string text;
  int code = 0;
  if (ReadBounded(path, 256, &text, &code) != ReadOutcome::kRead) return std::nullopt;
  const size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  return text;
}

// "0x10de" as the PCI attributes hold it.
std::optional<uint16_t> ReadPciId(const std::filesystem::path& path) {
  const auto word = ReadWord(path);
  if (!word || word->size() < 3 || word->compare(0, 2, "0x") != 0) return std::nullopt;
  uint32_t value = 0;
  const char* begin = word->data() + 2;
  const char* end = word->data() + word->size();
  const auto [stop, ec] = std::from_chars(begin, end, value, 16);
  if (ec != std::errc() || stop != end || value > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(value);
}

// "card<digits>-<connector>".
bool SplitConnectorName(const std::string& name, std::string* card, std::string* connector) {
  if (name.compare(0, 4, "card") != 0) return false;
  size_t i = 4;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  if (i == 4 || i >= name.size() || name[i] != '-' || i + 1 == name.size()) return false;
  *card = name.substr(0, i);
  *connector = name.substr(i + 1);
  return true;
}

void AddProblem(DrmConnector* c, const std::string& text) {
  if (!c->problem.empty()) c->problem += "; ";
  c->problem += text;
}

DrmConnector ReadConnector(const std::filesystem::path& root, const std::string& name, const std::string& card,
                           const std::string& connector) {
  DrmConnector c;
  c.name = name;
  c.card = card;
  c.connector = connector;
  const std::filesystem::path folder = root / name;
  const auto status = ReadWord(folder / "status");
  c.connected = status && *status == "connected";
  const auto enabled = ReadWord(folder / "enabled");
  c.enabled = enabled && *enabled == "enabled";
  if (const auto id = ReadWord(folder / "connector_id")) {
    int64_t value = -1;
    const auto [stop, ec] = std::from_chars(id->data(), id->data() + id->size(), value);
    if (ec == std::errc() && stop == id->data() + id->size() && value >= 0) {
      c.connectorId = value;
    } else {
      AddProblem(&c, "connector_id is not a number");
    }
  }
  std::string edid;
  int code = 0;
  switch (ReadBounded(folder / "edid", kMaxEdidBytes, &edid, &code)) {
    case ReadOutcome::kRead:
      c.edid.assign(edid.begin(), edid.end());
      break;
    case ReadOutcome::kMissing:
      break;
    case ReadOutcome::kTooLong:
      AddProblem(&c, "the EDID is longer than 256 blocks of 128 bytes and was left out");
      break;
    case ReadOutcome::kFailed:
      AddProblem(&c, "the EDID cannot be read: " + std::system_category().message(code));
      break;
  }
  const std::filesystem::path device = root / card / "device";
  c.vendor = ReadPciId(device / "vendor");
  c.device = ReadPciId(device / "device");
  if (!c.vendor || !c.device) {
    c.vendor.reset();
    c.device.reset();
  }
  return c;
}

}  // namespace

int32_t ReadDrmConnectors(const std::filesystem::path& root, std::vector<DrmConnector>* connectors,
                          std::string* error) {
  std::error_code ec;
  std::filesystem::directory_iterator it(root, ec);
  if (ec) {
    if (error != nullptr) *error = "cannot list the DRM connectors in '" + root.string() + "': " + ec.message();
    return -2;
  }
  std::vector<DrmConnector> found;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) {
      if (error != nullptr) *error = "cannot list the DRM connectors in '" + root.string() + "': " + ec.message();
      return -2;
    }
    const std::string name = it->path().filename().string();
    std::string card;
    std::string connector;
    if (!SplitConnectorName(name, &card, &connector)) continue;
    std::error_code kind;
    if (!std::filesystem::is_directory(it->path(), kind)) continue;
    found.push_back(ReadConnector(root, name, card, connector));
  }
  std::sort(found.begin(), found.end(), [](const DrmConnector& a, const DrmConnector& b) { return a.name < b.name; });
  if (connectors != nullptr) *connectors = std::move(found);
  return 1;
}

std::string AdapterDeviceIdOf(const DrmConnector& c) {
  if (c.vendor && c.device) return PciAdapterDeviceId(*c.vendor, *c.device);
  return VirtualAdapterDeviceId(c.connector);
}

std::vector<OutputState> OutputsOfConnectors(const std::vector<DrmConnector>& connectors) {
  std::vector<OutputState> outputs;
  int32_t number = 1;
  for (const DrmConnector& c : connectors) {
    OutputState o;
    o.connectorKey = ConnectorKey(c.name);
    o.outputName = c.connector;
    o.gdiNumber = number++;
    o.adapterDeviceId = AdapterDeviceIdOf(c);
    o.adapterString = c.card;
    o.connected = c.connected;
    o.attached = false;
    o.internalPanel = IsInternalConnector(c.connector);
    o.outputTechnology = OutputTechnologyOf(c.connector);
    if (c.connected) o.edid = c.edid;
    outputs.push_back(std::move(o));
  }
  return outputs;
}

// ---------------------------------------------------------------------------

struct DrmHotplugMonitor::Handles {
  udev* context = nullptr;
  udev_monitor* monitor = nullptr;
  ~Handles() {
    if (monitor != nullptr) udev_monitor_unref(monitor);
    if (context != nullptr) udev_unref(context);
  }
};

std::unique_ptr<DrmHotplugMonitor> DrmHotplugMonitor::Open(std::string* error) {
  auto fail = [&](const std::string& what) -> std::unique_ptr<DrmHotplugMonitor> {
    if (error != nullptr) *error = what + (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
    return nullptr;
  };
  errno = 0;
  auto handles = std::make_unique<Handles>();
  handles->context = udev_new();
  if (handles->context == nullptr) return fail("udev is not available");
  handles->monitor = udev_monitor_new_from_netlink(handles->context, "udev");
  if (handles->monitor == nullptr) return fail("udev's event monitor cannot be opened");
  if (udev_monitor_filter_add_match_subsystem_devtype(handles->monitor, "drm", nullptr) < 0 ||
      udev_monitor_enable_receiving(handles->monitor) < 0)
    return fail("udev's drm events cannot be received");
  // The drain must never block.
  const int fd = udev_monitor_get_fd(handles->monitor);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return fail("udev's monitor cannot be made non-blocking");
  return std::unique_ptr<DrmHotplugMonitor>(new DrmHotplugMonitor(std::move(handles)));
}

DrmHotplugMonitor::DrmHotplugMonitor(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

DrmHotplugMonitor::~DrmHotplugMonitor() = default;

int DrmHotplugMonitor::Fd() const { return udev_monitor_get_fd(handles_->monitor); }

int32_t DrmHotplugMonitor::Drain() {
  int32_t taken = 0;
  while (udev_device* device = udev_monitor_receive_device(handles_->monitor)) {
    udev_device_unref(device);
    ++taken;
  }
  return taken;
}

}  // namespace platform::display
