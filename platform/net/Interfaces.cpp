#include "platform/net/Interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <new>

namespace platform::net {

namespace {

// Frees the interface list on every way out.
struct InterfaceList {
  ifaddrs* head = nullptr;
  ~InterfaceList() {
    if (head != nullptr) ::freeifaddrs(head);
  }
};

struct HardwareAddress {
  uint8_t bytes[kMaxHardwareAddressBytes] = {};
  int32_t length = 0;
};

}  // namespace

bool IsIPv4AddressText(std::string_view text) {
  if (text.empty() || text.size() >= INET_ADDRSTRLEN) return false;
  char buffer[INET_ADDRSTRLEN] = {};
  std::memcpy(buffer, text.data(), text.size());
  in_addr address{};
  return ::inet_pton(AF_INET, buffer, &address) == 1;
}

NetResult<std::string> HostName() {
  NetResult<std::string> result;
  char name[256] = {};
  if (::gethostname(name, sizeof(name) - 1) != 0) {
    result.status = NetStatus::Failure(errno, "cannot read the host name");
    return result;
  }
  try {
    result.value = name;
  } catch (const std::bad_alloc&) {
    result.status = NetStatus::Failure(ENOMEM, "cannot keep the host name");
  }
  return result;
}

NetResult<std::vector<InterfaceAddress>> ListInterfaceAddresses() {
  NetResult<std::vector<InterfaceAddress>> result;
  InterfaceList list;
  if (::getifaddrs(&list.head) != 0) {
    result.status = NetStatus::Failure(errno, "cannot list the network interfaces");
    return result;
  }
  try {
    // The hardware addresses come as entries of their own (packet family).
    std::map<std::string, HardwareAddress> hardware;
    for (const ifaddrs* a = list.head; a != nullptr; a = a->ifa_next) {
      if (a->ifa_addr == nullptr || a->ifa_name == nullptr || a->ifa_addr->sa_family != AF_PACKET) continue;
      const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
      HardwareAddress& entry = hardware[a->ifa_name];
      entry.length = std::min<int32_t>(link->sll_halen, kMaxHardwareAddressBytes);
      std::memcpy(entry.bytes, link->sll_addr, static_cast<size_t>(entry.length));
    }
    for (const ifaddrs* a = list.head; a != nullptr; a = a->ifa_next) {
      if (a->ifa_addr == nullptr || a->ifa_name == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
      char text[INET_ADDRSTRLEN] = {};
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
      if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)) == nullptr) continue;
      InterfaceAddress address;
      address.interfaceName = a->ifa_name;
      address.address = text;
      address.up = (a->ifa_flags & IFF_UP) != 0;
      address.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
      if (const auto it = hardware.find(a->ifa_name); it != hardware.end()) {
        std::memcpy(address.hardwareAddress, it->second.bytes, sizeof(address.hardwareAddress));
        address.hardwareAddressLength = it->second.length;
      }
      result.value.push_back(std::move(address));
    }
  } catch (const std::bad_alloc&) {
    result.value.clear();
    result.status = NetStatus::Failure(ENOMEM, "cannot keep the network interfaces");
  }
  return result;
}

}  // namespace platform::net
