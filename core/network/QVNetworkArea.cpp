#include "core/network/QVNetworkArea.h"
#include "core/runtime/base/QVErrorTexts.h"

// The host and adapter look-ups use the socket headers directly until the
// platform has its network layer.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <new>

#include "core/runtime/services/QVMessageWindow.h"
#include "core/runtime/sync/QVRWLockHold.h"
#include "platform/kernel/Event.h"
#include "platform/messages/MessageWindow.h"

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

// First window message the control server handles, and the last.
constexpr uint32_t kFirstServerMessage = 1029;
constexpr uint32_t kLastServerMessage = 1084;

}  // namespace

bool QVIsIPv4Address(std::string_view text) {
  if (text.empty() || text.size() >= INET_ADDRSTRLEN) return false;
  char buffer[INET_ADDRSTRLEN] = {};
  std::memcpy(buffer, text.data(), text.size());
  in_addr address{};
  return ::inet_pton(AF_INET, buffer, &address) == 1;
}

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
  CQVRWLockHold hold(lock, true, pk::kInfinite);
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
    QVSetError(error, 12);
    return -2;
  }
  char name[256] = {};
  if (::gethostname(name, sizeof(name) - 1) != 0) name[0] = '\0';

  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    QVSetError(error, 7);  // "Reqired ressource missing."
    return -2;
  }
  std::vector<SQVNetAdapter> found;
  try {
    struct MacEntry {
      uint8_t bytes[8] = {};
      int32_t length = 0;
    };
    std::map<std::string, MacEntry> macs;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
      if (a->ifa_addr == nullptr || a->ifa_name == nullptr) continue;
      if (a->ifa_addr->sa_family == AF_PACKET) {
        const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        auto& entry = macs[a->ifa_name];
        const int32_t length = std::min<int32_t>(link->sll_halen, 8);
        std::memcpy(entry.bytes, link->sll_addr, static_cast<size_t>(length));
        entry.length = length;
      }
    }
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
      if (a->ifa_addr == nullptr || a->ifa_name == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
      if ((a->ifa_flags & IFF_LOOPBACK) != 0 || (a->ifa_flags & IFF_UP) == 0) continue;
      char text[INET_ADDRSTRLEN] = {};
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
      if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)) == nullptr) continue;
      SQVNetAdapter adapter;
      adapter.name = a->ifa_name;
      adapter.ip = text;
      if (auto it = macs.find(a->ifa_name); it != macs.end()) {
        std::memcpy(adapter.mac, it->second.bytes, sizeof(adapter.mac));
        adapter.macLength = it->second.length;
      }
      found.push_back(std::move(adapter));
    }
  } catch (const std::bad_alloc&) {
    ::freeifaddrs(list);
    QVSetError(error, 43);  // "Could not create dynamic list."
    return -2;
  }
  ::freeifaddrs(list);

  CQVRWLockHold hold(lock, true, pk::kInfinite);
  if (!hold.Held()) {
    QVSetError(error, 70);
    return hold.Result();
  }
  try {
    hostName = name;
    adapters = std::move(found);
    ownAddresses.clear();
    for (const SQVNetAdapter& adapter : adapters) ownAddresses.push_back(adapter.ip);
  } catch (const std::bad_alloc&) {
    QVSetError(error, 43);
    return -2;
  }
  std::memset(ownAddress, 0, sizeof(ownAddress));
  if (!ownAddresses.empty()) {
    std::memcpy(ownAddress, ownAddresses.front().data(),
                std::min(ownAddresses.front().size(), sizeof(ownAddress) - 1));
  }
  QVSetError(error, 0);
  return 1;
}

int SQVNetworkArea::AddKnownHost(std::string_view name, const std::vector<std::string>& addresses,
                                 int32_t* error) {
  if (ready != 1) {
    QVSetError(error, 12);
    return -2;
  }
  if (name.empty()) {
    QVSetError(error, 5);
    return -2;
  }
  CQVRWLockHold hold(lock, true, pk::kInfinite);
  if (!hold.Held()) {
    QVSetError(error, 70);
    return hold.Result();
  }
  for (const SQVKnownHost& host : knownHosts) {
    if (host.inUse != 0 && EqualNoCase(host.name, name)) {
      QVSetError(error, 0);
      return 0;
    }
  }
  try {
    knownHosts.push_back(SQVKnownHost{1, std::string(name), addresses});
  } catch (const std::bad_alloc&) {
    QVSetError(error, 43);
    return -2;
  }
  QVSetError(error, 0);
  return 1;
}

int SQVNetworkArea::FindAdapterIpByMac(std::string_view macText, char (&ip)[kQVNetTextChars],
                                       int32_t* error) {
  uint8_t mac[6] = {};
  if (!QVParseMacAddress(macText, mac)) {
    QVSetError(error, 13);  // "Parameter doesn't fit the action."
    return -2;
  }
  if (ready != 1) {
    QVSetError(error, 12);
    return -2;
  }
  CQVRWLockHold hold(lock, false, pk::kInfinite);
  if (!hold.Held()) {
    QVSetError(error, 70);
    return hold.Result();
  }
  for (const SQVNetAdapter& adapter : adapters) {
    if (adapter.macLength == 6 && std::memcmp(adapter.mac, mac, 6) == 0 && adapter.ip.size() < sizeof(ip)) {
      std::memset(ip, 0, sizeof(ip));
      std::memcpy(ip, adapter.ip.data(), adapter.ip.size());
      QVSetError(error, 0);
      return 1;
    }
  }
  QVSetError(error, 21);  // "Could not find the requested object."
  return -2;
}

int SQVNetworkArea::StartHttp() { return 0; }
int SQVNetworkArea::StartRemoteControl() { return 0; }
int SQVNetworkArea::StartCoreLink() { return 0; }
void SQVNetworkArea::StopServices() {}

int64_t SQVNetworkArea::WatchdogWindowProc(platform::messages::WindowId window, uint32_t message,
                                           uint64_t wParam, int64_t lParam, void* area) {
  (void)area;
  if (message >= kFirstServerMessage && message <= kLastServerMessage) {
    // The control server's messages; nothing serves them yet.
    return 0;
  }
  return platform::messages::DefWindowProc(window, message, wParam, lParam);
}
