#pragma once
// The machine's own network identity: its host name and the IPv4 addresses
// of its interfaces with their hardware (MAC) addresses, and the textual form
// of IPv4 addresses.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/NetStatus.h"

namespace platform::net {

// Dotted-decimal IPv4 text as the system's address parser takes it: four
// decimal parts 0..255, nothing else ("1.2.3.4"; not "1.2.3", "01.2.3.4" is
// refused, no spaces).
bool IsIPv4AddressText(std::string_view text);

// The machine's host name.
NetResult<std::string> HostName();

inline constexpr int32_t kMaxHardwareAddressBytes = 8;

// One IPv4 address of an interface (an interface with several addresses
// gives one entry each), in the system's order.
struct InterfaceAddress {
  std::string interfaceName;
  std::string address;  // dotted decimal
  bool up = false;
  bool loopback = false;
  // The interface's hardware address; length 0 when it has none.
  uint8_t hardwareAddress[kMaxHardwareAddressBytes] = {};
  int32_t hardwareAddressLength = 0;
};

NetResult<std::vector<InterfaceAddress>> ListInterfaceAddresses();

}  // namespace platform::net
