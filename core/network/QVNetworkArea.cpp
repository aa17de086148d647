#include "core/network/QVNetworkArea.h"
#include "core/runtime/base/QVErrorTexts.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>

#include "core/runtime/base/QVFrontendMessages.h"
#include "core/runtime/services/QVMessageWindow.h"
#include "core/runtime/sync/QVHold.h"
#include "platform/kernel/Event.h"
#include "platform/messages/MessageWindow.h"
#include "platform/net/Interfaces.h"

namespace pk = platform::kernel;

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool QVIsIPv4Address(std::string_view text) { return platform::net::IsIPv4AddressText(text); }

bool IsMacAddressText(std::string_view text) {
  if (text.size() < 2) return false;
  const auto separators =
      std::count_if(text.begin() + 1, text.end(), [](char c) { return c == '-' || c == ':'; });
  return separators > 4;
}

bool QVParseMacAddress(std::string_view text, uint8_t (&mac)[6]) {
  // "xx-xx-xx-xx-xx-xx" or with ':'; one or two digits per byte.
  size_t i = 0;
  for (int byte = 0; byte < 6; ++byte) {
    if (byte != 0) {
      if (i >= text.size() || (text[i] != '-' && text[i] != ':')) return false;
      ++i;
    }
    int value = 0;
    int digits = 0;
    while (i < text.size() && digits < 2 && HexDigit(text[i]) >= 0) {
      value = value * 16 + HexDigit(text[i]);
      ++i;
      ++digits;
    }
    if (digits == 0) return false;
    mac[byte] = static_cast<uint8_t>(value);
  }
  return i == text.size();
}

SQVNetworkArea::SQVNetworkArea(SQVCoreState* coreState) : core(coreState) {
  ready = lock.Create() == 1 ? 1 : 0;
  QVSetWindowClassProcedure(kQVWindowClassAreaWatchdog, &SQVNetworkArea::WatchdogWindowProc);
}

SQVNetworkArea::~SQVNetworkArea() {
  StopServices();
  serialPort.Close();
  ready = 0;
  lock.Destroy();
}

int SQVNetworkArea::ResetLists() {
  if (ready != 1) return -2;
  CQVHold hold(lock, true, pk::kInfinite);
  if (!hold.Held()) return hold.Result();
  adapters.clear();
  knownHosts.clear();
  ownAddresses.clear();
  hostName.clear();
  std::memset(ownAddress, 0, sizeof(ownAddress));
  return 1;
}

int SQVNetworkArea::CollectOwnHostAddresses(int32_t* error) {
  if (ready != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  // No host name is no failure: the adapters still count.
  platform::net::NetResult<std::string> name = platform::net::HostName();

  const auto listed = platform::net::ListInterfaceAddresses();
  if (!listed.Ok()) {
    QVSetError(error, listed.status.error == ENOMEM ? kQVErrCreateDynamicList : kQVErrResourceMissing);
    return -2;
  }
  static_assert(sizeof(SQVNetAdapter::mac) == platform::net::kMaxHardwareAddressBytes);
  std::vector<SQVNetAdapter> found;
  try {
    for (const platform::net::InterfaceAddress& address : listed.value) {
      if (address.loopback || !address.up) continue;
      SQVNetAdapter adapter;
      adapter.name = address.interfaceName;
      adapter.ip = address.address;
      std::memcpy(adapter.mac, address.hardwareAddress, sizeof(adapter.mac));
      adapter.macLength = address.hardwareAddressLength;
      found.push_back(std::move(adapter));
    }
  } catch (const std::bad_alloc&) {
    QVSetError(error, kQVErrCreateDynamicList);
    return -2;
  }

  CQVHold hold(lock, true, pk::kInfinite);
  if (!hold.Held()) {
    QVSetError(error, kQVErrAreaInterface);
    return hold.Result();
  }
  try {
    hostName = name.Ok() ? std::move(name.value) : std::string();
    adapters = std::move(found);
    ownAddresses.clear();
    for (const SQVNetAdapter& adapter : adapters) ownAddresses.push_back(adapter.ip);
  } catch (const std::bad_alloc&) {
    QVSetError(error, kQVErrCreateDynamicList);
    return -2;
  }
  std::memset(ownAddress, 0, sizeof(ownAddress));
  if (!ownAddresses.empty()) {
    std::memcpy(ownAddress, ownAddresses.front().data(),
                std::min(ownAddresses.front().size(), sizeof(ownAddress) - 1));
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

int SQVNetworkArea::AddKnownHost(std::string_view name, const std::vector<std::string>& addresses,
                                 int32_t* error) {
  if (ready != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  if (name.empty()) {
    QVSetError(error, kQVErrParamMissing);
    return -2;
  }
  CQVHold hold(lock, true, pk::kInfinite);
  if (!hold.Held()) {
    QVSetError(error, kQVErrAreaInterface);
    return hold.Result();
  }
  for (const SQVKnownHost& host : knownHosts) {
    if (host.inUse != 0 && EqualNoCase(host.name, name)) {
      QVSetError(error, kQVErrNone);
      return 0;
    }
  }
  try {
    knownHosts.push_back(SQVKnownHost{1, std::string(name), addresses});
  } catch (const std::bad_alloc&) {
    QVSetError(error, kQVErrCreateDynamicList);
    return -2;
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

int SQVNetworkArea::FindAdapterIpByMac(std::string_view macText, char (&ip)[kQVNetTextChars],
                                       int32_t* error) {
  uint8_t mac[6] = {};
  if (!QVParseMacAddress(macText, mac)) {
    QVSetError(error, kQVErrParamMismatch);
    return -2;
  }
  if (ready != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  CQVHold hold(lock, false, pk::kInfinite);
  if (!hold.Held()) {
    QVSetError(error, kQVErrAreaInterface);
    return hold.Result();
  }
  for (const SQVNetAdapter& adapter : adapters) {
    if (adapter.macLength == 6 && std::memcmp(adapter.mac, mac, 6) == 0 && adapter.ip.size() < sizeof(ip)) {
      std::memset(ip, 0, sizeof(ip));
      std::memcpy(ip, adapter.ip.data(), adapter.ip.size());
      QVSetError(error, kQVErrNone);
      return 1;
    }
  }
  QVSetError(error, kQVErrObjectNotFound);
  return -2;
}

int SQVNetworkArea::StartHttp() { return 0; }
int SQVNetworkArea::StartRemoteControl() { return 0; }
int SQVNetworkArea::StartCoreLink() { return 0; }
void SQVNetworkArea::StopServices() {
  // The port is closed even when the lock cannot be had: nothing else uses
  // it once the services stop.
  if (ready == 1) {
    CQVHold hold(lock, true, pk::kInfinite);
    serialPort.Close();
    return;
  }
  serialPort.Close();
}

int SQVNetworkArea::OpenSerialPort(int32_t& bUse, const SQVSerialPortSettings& settings, int32_t* error) {
  if (bUse == 0) {
    QVSetError(error, kQVErrNone);
    return 0;
  }
  if (ready != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  CQVHold hold(lock, true, pk::kInfinite);
  if (!hold.Held()) {
    QVSetError(error, kQVErrAreaInterface);
    return hold.Result();
  }
  const int opened = serialPort.Open(settings);
  if (opened == -2) {
    bUse = 0;
    QVSetError(error, kQVErrResourceMissing);
    return -2;
  }
  QVSetError(error, kQVErrNone);
  return opened;
}

int64_t SQVNetworkArea::WatchdogWindowProc(platform::messages::WindowId window, uint32_t message,
                                           uint64_t wParam, int64_t lParam, void* area) {
  (void)area;
  if (message >= kQVFrontendMessageFirst && message <= kQVFrontendMessageLast) {
    // The control server's messages; nothing serves them yet.
    return 0;
  }
  return platform::messages::DefWindowProc(window, message, wParam, lParam);
}
