#include "core/records/params/QVMonitorInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "core/records/params/QVDisplayLayerAccess.h"
#include "core/runtime/base/QVLogFile.h"
#include "platform/display/DisplayLayer.h"
#include "platform/display/DisplayNames.h"
#include "platform/display/Edid.h"
#include "platform/text/FixedText.h"

namespace pt = platform::text;

namespace {

constexpr uint8_t kEdidHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// Aspect ratios of the standard timing codes 00, 01, 10, 11.
constexpr float kStandardAspects[4] = {1.6f, 1.3333334f, 1.25f, 1.7777778f};

// One standard timing pair; false when the pair ends the list.
bool DecodeStandardTiming(uint8_t first, uint8_t second, SQVMonitorMode* mode) {
  if (first <= 1) return false;
  *mode = SQVMonitorMode{};
  mode->width = (first + 31) * 8;
  mode->aspect = kStandardAspects[second >> 6];
  mode->height = static_cast<int32_t>(std::lround(static_cast<float>(mode->width) / mode->aspect));
  mode->refresh = (second & 0x3F) + 60;
  mode->bitsPerPixel = 32;
  return true;
}

// Appends the standard timings of `pairs` pairs at `bytes`; false when the
// array cannot grow.
bool AppendStandardTimings(CQVArrayT<SQVMonitorMode>& modes, const uint8_t* bytes, int pairs) {
  for (int i = 0; i < pairs; ++i) {
    SQVMonitorMode mode;
    if (!DecodeStandardTiming(bytes[2 * i], bytes[2 * i + 1], &mode)) break;
    if (modes.Append(&mode) == nullptr) return false;
  }
  return true;
}

// Bytes 5 to 17 of a descriptor, cut at the first line feed.
template <size_t N>
void DescriptorText(const uint8_t* d, char (&field)[N]) {
  std::string text;
  for (int i = 5; i < 18 && d[i] != 0x0A; ++i) text += static_cast<char>(d[i]);
  std::memset(field, 0, N);
  pt::CopyText(field, std::string_view(text));
}

// Characters a display name cannot carry into a file name.
void CleanName(char* name) {
  for (char* c = name; *c != 0; ++c) {
    if (std::strchr("\"&*/:<>?\\|", *c) != nullptr) *c = '_';
  }
}

void DecodeDetailedTiming(const uint8_t* d, SQVMonitorMode* mode) {
  *mode = SQVMonitorMode{};
  mode->pixelClock = static_cast<uint16_t>(d[0] | d[1] << 8);
  mode->width = (d[4] >> 4) * 256 + d[2];
  mode->height = (d[7] >> 4) * 256 + d[5];
  mode->bitsPerPixel = 32;
  mode->bInterlaced = (d[17] & 0x80) != 0 ? 1 : 0;
  mode->aspect = mode->height != 0 ? static_cast<float>(mode->width) / static_cast<float>(mode->height) : 0.0f;
  // The historic estimate: blanking is not counted, so the quotient lies well
  // above the true rate and is binned.
  const int64_t pixels = int64_t{mode->width} * mode->height;
  int32_t refresh = mode->bInterlaced != 0 ? 30 : 60;
  if (pixels != 0) {
    const double r = static_cast<double>(mode->pixelClock) * 10000.0 / static_cast<double>(pixels);
    if (r >= 60) refresh = 60;
    else if (r >= 50) refresh = 50;
    else if (r >= 30) refresh = 30;
    else if (r >= 25) refresh = 25;
  }
  mode->refresh = refresh;
}

// Bad checksums are common; each such EDID is named in the log once per run.
void LogBadChecksumOnce(const SQVMonitorInfo& info) {
  static std::mutex mutex;
  static auto* logged = new std::set<std::string>();
  std::string key(info.strMonitorID, pt::BoundedLength(info.strMonitorID, sizeof(info.strMonitorID)));
  key.append(reinterpret_cast<const char*>(info.rawEdid.buffer), 128);
  {
    std::lock_guard lock(mutex);
    if (!logged->insert(std::move(key)).second) return;
  }
  LogPrintf(0, 1, "Monitor %s: the EDID's checksum is wrong; the EDID is used as it is.", info.strMonitorID);
}

}  // namespace

SQVMonitorInfo* SQVMonitorInfo::New() noexcept {
  auto* info = new (std::nothrow) SQVMonitorInfo();
  if (info != nullptr) info->Init();
  return info;
}

void SQVMonitorInfo::Init() noexcept {
  static_cast<SQVMonitorInfoPlain&>(*this) = SQVMonitorInfoPlain{};
  qPlainSize = sizeof(SQVMonitorInfoPlain);
  rawEdid.Release();
  modes.Release();
  instances.Release();
  std::memset(strMonitorID, 0, sizeof(strMonitorID));
  next = nullptr;
  previous = nullptr;
}

void SQVMonitorInfo::Reset() noexcept {
  rawEdid.Release();
  modes.Release();
  instances.Release();
  static_cast<SQVMonitorInfoPlain&>(*this) = SQVMonitorInfoPlain{};
}

int SQVMonitorInfo::CopyFrom(const SQVMonitorInfo& source) noexcept {
  if (&source == this) return 1;
  if (rawEdid.CopyFrom(source.rawEdid) != 1 || modes.CopyFrom(source.modes) != 1 ||
      instances.CopyFrom(source.instances) != 1) {
    Reset();
    return 0;
  }
  static_cast<SQVMonitorInfoPlain&>(*this) = static_cast<const SQVMonitorInfoPlain&>(source);
  std::memcpy(strMonitorID, source.strMonitorID, sizeof(strMonitorID));
  return 1;
}

int SQVMonitorInfo::ParseEdid() noexcept {
  // Everything the decoding fills starts empty, so a record parsed again
  // keeps nothing of an earlier EDID.
  fEdid = 0;
  edidVersion = 0;
  edidRevision = 0;
  widthCm = 0;
  heightCm = 0;
  bDigitalInput = 0;
  std::memset(strMonitorName, 0, sizeof(strMonitorName));
  std::memset(strSerial, 0, sizeof(strSerial));
  std::memset(strDataText, 0, sizeof(strDataText));
  preferredMode = SQVMonitorMode{};
  minVRate = maxVRate = minHRate = maxHRate = maxPixelClock = 0;
  modes.Clear();

  if (rawEdid.count < 128 || std::memcmp(rawEdid.buffer, kEdidHeader, sizeof(kEdidHeader)) != 0) return 0;
  const uint8_t* e = rawEdid.buffer;
  if (e[18] != 1) return 0;
  edidVersion = e[18];
  edidRevision = e[19];

  bool grown = AppendStandardTimings(modes, e + 38, 8);
  for (int slot = 0; slot < 4; ++slot) {
    const uint8_t* d = e + 54 + 18 * slot;
    if (d[0] != 0 || d[1] != 0) {
      if ((fEdid & kQVEdidPreferredMode) == 0) {
        DecodeDetailedTiming(d, &preferredMode);
        fEdid |= kQVEdidPreferredMode;
      }
      continue;
    }
    switch (d[3]) {
      case 0xFF:
        if ((fEdid & kQVEdidSerialText) == 0) {
          DescriptorText(d, strSerial);
          fEdid |= kQVEdidSerialText;
        }
        break;
      case 0xFE:
        if ((fEdid & kQVEdidDataText) == 0) {
          DescriptorText(d, strDataText);
          fEdid |= kQVEdidDataText;
        }
        break;
      case 0xFC:
        if ((fEdid & kQVEdidName) == 0) {
          DescriptorText(d, strMonitorName);
          CleanName(strMonitorName);
          fEdid |= kQVEdidName;
        }
        break;
      case 0xFD:
        if ((fEdid & kQVEdidRangeLimits) == 0) {
          minVRate = d[5];
          maxVRate = d[6];
          minHRate = d[7];
          maxHRate = d[8];
          maxPixelClock = d[9] * 10;
          if (maxVRate >= minVRate && maxHRate >= minHRate && maxPixelClock != 0) fEdid |= kQVEdidRangeLimits;
        }
        break;
      case 0xFA:
        // The mode list stops for good once it cannot grow.
        if (grown) grown = AppendStandardTimings(modes, d + 5, 6);
        break;
      default:
        break;
    }
  }

  bDigitalInput = (e[20] & 0x80) != 0 ? 1 : 0;
  widthCm = e[21];
  heightCm = e[22];
  fEdid |= kQVEdidParsed;
  if ((fEdid & kQVEdidPreferredMode) != 0 && (fEdid & kQVEdidRangeLimits) != 0) {
    preferredMode.refresh = std::min(maxVRate, std::max(preferredMode.refresh, minVRate));
  }
  return 1;
}

void DeleteMonitorInfo(SQVMonitorInfo* info) noexcept {
  if (info == nullptr) return;
  info->Reset();
  delete info;
}

void SQVMonitorInfoList::Append(SQVMonitorInfo* info) noexcept {
  if (info == nullptr) return;
  info->next = nullptr;
  info->previous = last;
  if (last != nullptr) last->next = info;
  else first = info;
  last = info;
  ++count;
}

void SQVMonitorInfoList::Clear() noexcept {
  for (SQVMonitorInfo* info = first; info != nullptr;) {
    SQVMonitorInfo* next = info->next;
    DeleteMonitorInfo(info);
    info = next;
  }
  first = last = cursor = nullptr;
  count = 0;
}

int SQVMonitorInfoList::Assign(const SQVMonitorInfoList* source) noexcept {
  if (source == this) return 1;
  if (source == nullptr || source->first == nullptr) {
    Clear();
    return 1;
  }
  SQVMonitorInfo* target = first;
  const SQVMonitorInfo* from = source->first;
  for (; from != nullptr; from = from->next) {
    if (target == nullptr) {
      SQVMonitorInfo* fresh = SQVMonitorInfo::New();
      if (fresh == nullptr) {
        Clear();
        return 0;
      }
      Append(fresh);
      target = fresh;
    }
    if (target->CopyFrom(*from) != 1) {
      Clear();
      return 0;
    }
    target = target->next;
  }
  // The surplus goes.
  while (target != nullptr) {
    SQVMonitorInfo* next = target->next;
    last = target->previous;
    if (last != nullptr) last->next = nullptr;
    if (cursor == target) cursor = nullptr;
    DeleteMonitorInfo(target);
    --count;
    target = next;
  }
  return 1;
}

int SQVMonitorRegistry::Scan(const platform::display::DisplayLayer* layer) noexcept {
  list.Clear();
  bValid = 0;
  std::shared_ptr<platform::display::DisplayLayer> installed;
  if (layer == nullptr) {
    installed = QVGetDisplayLayer();
    layer = installed.get();
  }
  if (layer == nullptr) return 0;

  auto fail = [&] {
    list.Clear();
    bValid = 0;
    return 0;
  };
  try {
    const std::vector<platform::display::EdidSource> sources = layer->EdidSources();
    // Monitor keys in the order they first appear, as the enumeration key's
    // sub-keys; each holds the instances (connectors) of that key.
    std::vector<std::string> keys;
    for (const auto& s : sources) {
      if (std::find(keys.begin(), keys.end(), s.monitorKey) == keys.end()) keys.push_back(s.monitorKey);
    }
    for (size_t keyIndex = 0; keyIndex < keys.size(); ++keyIndex) {
      const std::string& key = keys[keyIndex];
      if (key == platform::display::kDefaultMonitor) continue;
      SQVMonitorInfo* info = SQVMonitorInfo::New();
      if (info == nullptr) return fail();
      pt::CopyText(info->strMonitorID, std::string_view(key));
      for (const auto& s : sources) {
        if (s.monitorKey != key) continue;
        const bool usable = !s.driver.empty() && !s.hardwareId.empty();
        if (s.active) {
          if (usable && info->iFirstActiveInstance < 0) {
            info->iFirstActiveInstance = static_cast<int32_t>(info->instances.count);
          }
          ++info->nActiveInstances;
        }
        if (!usable) continue;
        SQVMonitorInstance* instance = info->instances.Append();
        if (instance == nullptr) {
          DeleteMonitorInfo(info);
          return fail();
        }
        *instance = SQVMonitorInstance{};
        instance->bActive = s.active ? 1 : 0;
        pt::CopyText(instance->strInstance,
                     std::string_view(platform::display::MonitorInstanceText(s.hardwareId, s.driver)));
        pt::CopyText(instance->strKeyName, std::string_view(s.instanceName));
        if (info->bEdidRead == 0 && !s.edid.empty()) {
          if (info->rawEdid.SetCount(s.edid.size()) != 1) {
            DeleteMonitorInfo(info);
            return fail();
          }
          std::memcpy(info->rawEdid.buffer, s.edid.data(), s.edid.size());
          info->iKeyIndex = static_cast<int32_t>(keyIndex);
          pt::CopyText(info->strHardwareID, std::string_view(s.hardwareId));
          info->bEdidRead = 1;
          info->ParseEdid();
          if (info->rawEdid.count >= 128 && !platform::display::EdidBlockChecksumOk(s.edid, 0)) {
            LogBadChecksumOnce(*info);
          }
        }
      }
      if (info->bEdidRead == 0) {
        DeleteMonitorInfo(info);
        continue;
      }
      list.Append(info);
    }
  } catch (...) {
    return fail();
  }
  bValid = list.count > 0 ? 1 : 0;
  return 1;
}

const SQVMonitorInfo* SQVMonitorRegistry::FindByInstance(const char16_t* deviceId) const noexcept {
  if (bValid == 0 || deviceId == nullptr) return nullptr;
  const std::u16string_view wanted(deviceId, pt::BoundedLength(deviceId, 260));
  for (const SQVMonitorInfo* info = list.first; info != nullptr; info = info->next) {
    for (const SQVMonitorInstance& instance : info->instances) {
      if (pt::TextOf(instance.strInstance) == wanted) return info;
    }
  }
  return nullptr;
}
