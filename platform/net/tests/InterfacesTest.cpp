#include "platform/net/Interfaces.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace platform::net {
namespace {

TEST(InterfacesTest, IPv4TextIsFourDecimalPartsOnly) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"192.168.1.10", true},      {"0.0.0.0", true},   {"255.255.255.255", true},
      {"256.1.1.1", false},        {"1.2.3", false},    {"1.2.3.4.5", false},
      {"01.2.3.4", false},         {" 1.2.3.4", false}, {"1.2.3.4 ", false},
      {"a.b.c.d", false},          {"::1", false},      {"", false},
      {"255.255.255.2555", false},  // sixteen characters: too long to be one
  };
  for (const auto& c : cases) EXPECT_EQ(IsIPv4AddressText(c.text), c.valid) << '"' << c.text << '"';
  // Text stops at its length, not at a NUL beyond it.
  EXPECT_TRUE(IsIPv4AddressText(std::string_view("10.0.0.1x", 8)));
}

TEST(InterfacesTest, HostNameIsTheSystems) {
  char expected[256] = {};
  ASSERT_EQ(::gethostname(expected, sizeof expected - 1), 0);
  const auto name = HostName();
  ASSERT_TRUE(name.Ok()) << name.status.message;
  EXPECT_EQ(name.value, expected);
}

TEST(InterfacesTest, InterfaceAddressesAreWellFormed) {
  const auto listed = ListInterfaceAddresses();
  ASSERT_TRUE(listed.Ok()) << listed.status.message;
  bool loopbackSeen = false;
  for (const InterfaceAddress& address : listed.value) {
    SCOPED_TRACE(address.interfaceName);
    EXPECT_FALSE(address.interfaceName.empty());
    EXPECT_TRUE(IsIPv4AddressText(address.address)) << address.address;
    EXPECT_GE(address.hardwareAddressLength, 0);
    EXPECT_LE(address.hardwareAddressLength, kMaxHardwareAddressBytes);
    if (address.loopback) {
      loopbackSeen = true;
      EXPECT_EQ(address.address.rfind("127.", 0), 0u) << address.address;
    }
  }
  // Every Linux machine, a container's included, has its loopback address
  // unless it runs without any network namespace set-up at all.
  if (!listed.value.empty()) {
    EXPECT_TRUE(loopbackSeen);
  }
}

}  // namespace
}  // namespace platform::net
