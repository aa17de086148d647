#include "core/network/QVNetworkArea.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/runtime/base/QVErrorCodes.h"
#include "platform/testsupport/TempFolder.h"

namespace {

std::string MacText(const uint8_t* mac, char separator, bool upper) {
  std::string text;
  for (int i = 0; i < 6; ++i) {
    char byte[4];
    std::snprintf(byte, sizeof(byte), upper ? "%02X" : "%02x", mac[i]);
    if (i != 0) text += separator;
    text += byte;
  }
  return text;
}

TEST(QVNetworkAddressTextTest, OnlyFourDecimalNumbersUpTo255AreAnIPv4Address) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"10.0.0.1", true},   {"192.168.1.255", true}, {"0.0.0.0", true},  {"10.0.0.1x", false},
      {"192.168.1", false}, {"256.1.1.1", false},    {"", false},        {" 10.0.0.1", false},
      {"10.0.0.1 ", false}, {"1.2.3.4.5", false},    {"a.b.c.d", false}, {"::1", false},
      {"10..0.1", false},   {"-1.0.0.1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QVIsIPv4Address(c.text), c.valid) << '"' << c.text << '"';
  }
}

TEST(QVNetworkAddressTextTest, APhysicalAddressHasMoreThanFourSeparatorsAfterItsFirstCharacter) {
  EXPECT_TRUE(IsMacAddressText("00-1A-2B-3C-4D-5E"));
  EXPECT_TRUE(IsMacAddressText("00:1a:2b:3c:4d:5e"));
  EXPECT_TRUE(IsMacAddressText("x:::::"));
  // The first character does not count: a leading separator switches a
  // service off instead.
  EXPECT_FALSE(IsMacAddressText(":1:2:3:4"));
  EXPECT_FALSE(IsMacAddressText("10.0.0.1"));
  EXPECT_FALSE(IsMacAddressText(""));

  uint8_t mac[6] = {};
  ASSERT_TRUE(QVParseMacAddress("00-1A-2b:3C-4D-5E", mac));
  const uint8_t expected[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  EXPECT_EQ(0, std::memcmp(mac, expected, 6));
  EXPECT_FALSE(QVParseMacAddress("00-1A-2B-3C-4D", mac));
  EXPECT_FALSE(QVParseMacAddress("00-1A-2B-3C-4D-5E-6F", mac));
  EXPECT_FALSE(QVParseMacAddress("00-1A-2B-3C-4D-5G", mac));
  EXPECT_FALSE(QVParseMacAddress("001-1A-2B-3C-4D-5E", mac));
}

TEST(QVNetworkAreaTest, OwnHostHasTheHostNameAndNoLoopbackAddress) {
  SQVNetworkArea area(nullptr);
  ASSERT_EQ(area.ready, 1);
  int32_t error = -1;
  ASSERT_EQ(area.CollectOwnHostAddresses(&error), 1);
  EXPECT_EQ(error, kQVErrNone);
  char name[256] = {};
  ASSERT_EQ(::gethostname(name, sizeof(name) - 1), 0);
  EXPECT_EQ(area.hostName, name);
  ASSERT_EQ(area.ownAddresses.size(), area.adapters.size());
  for (const SQVNetAdapter& adapter : area.adapters) {
    EXPECT_TRUE(QVIsIPv4Address(adapter.ip)) << adapter.ip;
    EXPECT_NE(adapter.ip.rfind("127.", 0), 0u) << adapter.ip;
  }
  if (!area.adapters.empty()) {
    EXPECT_EQ(std::string(area.ownAddress), area.adapters.front().ip);
  }

  ASSERT_EQ(area.ResetLists(), 1);
  EXPECT_TRUE(area.adapters.empty());
  EXPECT_TRUE(area.ownAddresses.empty());
  EXPECT_TRUE(area.hostName.empty());
  EXPECT_EQ(area.ownAddress[0], '\0');
}

TEST(QVNetworkAreaTest, AnAdapterIsFoundByItsPhysicalAddressInEitherSpelling) {
  SQVNetworkArea area(nullptr);
  ASSERT_EQ(area.CollectOwnHostAddresses(nullptr), 1);
  const SQVNetAdapter* withMac = nullptr;
  for (const SQVNetAdapter& adapter : area.adapters) {
    const bool zero = std::all_of(adapter.mac, adapter.mac + 6, [](uint8_t b) { return b == 0; });
    if (adapter.macLength == 6 && !zero) {
      withMac = &adapter;
      break;
    }
  }
  char ip[kQVNetTextChars] = {};
  int32_t error = 0;
  EXPECT_EQ(area.FindAdapterIpByMac("no physical address", ip, &error), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);
  // A locally administered address no real adapter carries.
  EXPECT_EQ(area.FindAdapterIpByMac("02-00-5E-00-FF-FD", ip, &error), -2);
  EXPECT_EQ(error, kQVErrObjectNotFound);
  if (withMac == nullptr) GTEST_SKIP() << "this machine has no adapter with a physical and an IPv4 address";
  for (const std::string& text : {MacText(withMac->mac, '-', true), MacText(withMac->mac, ':', false)}) {
    SCOPED_TRACE(text);
    std::memset(ip, 0, sizeof(ip));
    ASSERT_EQ(area.FindAdapterIpByMac(text, ip, &error), 1);
    EXPECT_EQ(std::string(ip), withMac->ip);
  }
}

TEST(QVNetworkAreaTest, AKnownHostIsAddedOnceWhateverTheCaseOfItsName) {
  SQVNetworkArea area(nullptr);
  int32_t error = -1;
  EXPECT_EQ(area.AddKnownHost("Render-PC", {"10.0.0.5"}, &error), 1);
  EXPECT_EQ(area.AddKnownHost("render-pc", {"10.0.0.6"}, &error), 0);
  ASSERT_EQ(area.knownHosts.size(), 1u);
  EXPECT_EQ(area.knownHosts[0].addresses, std::vector<std::string>{"10.0.0.5"});
  // An entry no longer in use does not count.
  area.knownHosts[0].inUse = 0;
  EXPECT_EQ(area.AddKnownHost("RENDER-PC", {"10.0.0.7"}, &error), 1);
  EXPECT_EQ(area.knownHosts.size(), 2u);
  EXPECT_EQ(area.AddKnownHost("", {}, &error), -2);
  EXPECT_EQ(error, kQVErrParamMissing);
}

TEST(QVNetworkAreaTest, ServicesAreNotStartedYet) {
  SQVNetworkArea area(nullptr);
  EXPECT_EQ(area.StartHttp(), 0);
  EXPECT_EQ(area.StartRemoteControl(), 0);
  EXPECT_EQ(area.StartCoreLink(), 0);
}

class QVSerialPortRecordTest : public platform::testsupport::TempFolderTest {};

TEST_F(QVSerialPortRecordTest, CloseClosesAnOpenPortAndRestoresTheLineDefaults) {
  const std::string path = (Root() / "port").string();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  SQVSerialPort port;
  std::strcpy(port.settings.portName, "/dev/ttyS0");
  port.bOpen = 1;
  port.settings.baudRate = 115200;
  port.settings.dataBits = 7;
  port.settings.parity = 2;
  port.settings.stopBits = 1;
  port.settings.rtsControl = 2;
  port.settings.tmOutRead = 50;
  port.handle = fd;
  ASSERT_TRUE(port.IsOpen());
  port.Close();
  errno = 0;
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.bOpen, 0);
  EXPECT_EQ(port.settings.portName[0], '\0');
  EXPECT_EQ(port.settings.baudRate, 19200u);
  EXPECT_EQ(port.settings.dataBits, 8);
  EXPECT_EQ(port.settings.parity, 0);
  EXPECT_EQ(port.settings.stopBits, 0);
  EXPECT_EQ(port.settings.rtsControl, 0u);
  EXPECT_EQ(port.settings.tmOutRead, 1000u);
  EXPECT_EQ(port.plainSize, SQVSerialPort::kPlainSize);
  port.Close();  // nothing open: only the reset
  EXPECT_EQ(port.handle, -1);
}

// Start-up's opening: a switched-off display opens nothing; settings that
// cannot be opened switch it off and leave the port closed.
TEST_F(QVSerialPortRecordTest, TheAreaOpensThePortOnlyWhenSwitchedOnAndSwitchesItOffOnFailure) {
  SQVNetworkArea area(nullptr);
  SQVSerialPortSettings settings;
  const std::string file = (Root() / "not-a-device").string();
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::strcpy(settings.portName, file.c_str());

  int32_t use = 0;
  int32_t error = -1;
  EXPECT_EQ(area.OpenSerialPort(use, settings, &error), 0);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_FALSE(area.serialPort.IsOpen());

  use = 1;
  EXPECT_EQ(area.OpenSerialPort(use, settings, &error), -2);
  EXPECT_EQ(use, 0);
  EXPECT_EQ(error, kQVErrResourceMissing);
  EXPECT_FALSE(area.serialPort.IsOpen());
  EXPECT_EQ(area.serialPort.bOpen, 0);
}

}  // namespace
