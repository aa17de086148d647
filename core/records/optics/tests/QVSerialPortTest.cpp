// The serial port of the information display: settings defaults, closing,
// and opening a real terminal device (the slave side of a pseudo-terminal
// pair) with its line read back through termios.

#include "core/records/optics/QVSerialPort.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/testsupport/TempFolder.h"

namespace {

void ExpectDefaults(const SQVSerialPortSettings& s) {
  EXPECT_EQ(s.portName[0], '\0');
  EXPECT_EQ(s.baudRate, 19200u);
  EXPECT_EQ(s.dataBits, 8);
  EXPECT_EQ(s.parity, kQVSerialParityNone);
  EXPECT_EQ(s.stopBits, kQVSerialOneStopBit);
  EXPECT_EQ(s.rtsControl, kQVSerialRtsDisable);
  EXPECT_EQ(s.tmOutRead, 1000u);
}

// A pseudo-terminal pair; the slave's name stands in for a serial port.
class PtyPair {
 public:
  PtyPair() {
    char name[128] = {};
    ok_ = ::openpty(&master_, &slave_, name, nullptr, nullptr) == 0;
    name_ = name;
  }
  ~PtyPair() {
    if (ok_) {
      ::close(master_);
      ::close(slave_);
    }
  }
  bool Ok() const { return ok_; }
  const std::string& Name() const { return name_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  bool ok_ = false;
  std::string name_;
};

SQVSerialPortSettings SettingsFor(const std::string& name) {
  SQVSerialPortSettings s;
  std::strcpy(s.portName, name.c_str());
  return s;
}

TEST(QVSerialPortTest, SettingsStartAtTheirDefaults) {
  SQVSerialPortSettings s;
  ExpectDefaults(s);
  std::strcpy(s.portName, "/dev/ttyUSB0");
  s.baudRate = 9600;
  s.Init();
  ExpectDefaults(s);
  SQVSerialPort port;
  EXPECT_EQ(port.bOpen, 0);
  EXPECT_EQ(port.handle, -1);
  EXPECT_EQ(port.plainSize, 92u);
  ExpectDefaults(port.settings);
}

TEST(QVSerialPortTest, OnlyANamedPortWithRateAndDataBitsIsUsable) {
  SQVSerialPortSettings s;
  EXPECT_FALSE(s.IsValid());
  std::strcpy(s.portName, "/dev/ttyS0");
  EXPECT_TRUE(s.IsValid());
  s.baudRate = 0;
  EXPECT_FALSE(s.IsValid());
  s.baudRate = 19200;
  s.dataBits = 0;
  EXPECT_FALSE(s.IsValid());
  s.dataBits = 8;
  std::memset(s.portName, 'x', sizeof(s.portName));  // no end inside the field
  EXPECT_FALSE(s.IsValid());
}

TEST(QVSerialPortTest, ClosingAFreshRecordTwiceKeepsItClosedAtItsDefaults) {
  SQVSerialPort port;
  port.Close();
  port.Close();
  EXPECT_EQ(port.bOpen, 0);
  EXPECT_EQ(port.handle, -1);
  EXPECT_EQ(port.plainSize, SQVSerialPort::kPlainSize);
  ExpectDefaults(port.settings);
}

TEST(QVSerialPortTest, OpeningATerminalAppliesTheDefaultLineRaw) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  SQVSerialPort port;
  const SQVSerialPortSettings s = SettingsFor(pty.Name());
  ASSERT_EQ(port.Open(s), 1);
  EXPECT_EQ(port.bOpen, 1);
  ASSERT_TRUE(port.IsOpen());
  EXPECT_EQ(std::memcmp(&port.settings, &s, sizeof(s)), 0);

  termios line{};
  ASSERT_EQ(::tcgetattr(port.handle, &line), 0);
  EXPECT_EQ(::cfgetispeed(&line), B19200);
  EXPECT_EQ(::cfgetospeed(&line), B19200);
  EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_NE(line.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(line.c_lflag & (ICANON | ECHO), 0u);
  // Blocking once set up, and not inherited by child programs.
  EXPECT_EQ(::fcntl(port.handle, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(port.handle, F_GETFD) & FD_CLOEXEC, 0);

  // Opening an open record changes nothing.
  SQVSerialPortSettings other = s;
  other.baudRate = 9600;
  const int fd = port.handle;
  EXPECT_EQ(port.Open(other), 0);
  EXPECT_EQ(port.handle, fd);
  EXPECT_EQ(port.settings.baudRate, 19200u);

  port.Close();
  EXPECT_EQ(port.handle, -1);
  EXPECT_EQ(port.bOpen, 0);
  ExpectDefaults(port.settings);
}

TEST(QVSerialPortTest, EachLineSettingMapsToItsTermiosForm) {
  struct Case {
    const char* name;
    uint32_t baud;
    uint8_t dataBits;
    uint8_t parity;
    uint8_t stopBits;
    uint32_t rts;
    speed_t speed;
    tcflag_t flags;  // of CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS
  };
  const Case cases[] = {
      {"9600 7E1", 9600, 7, kQVSerialParityEven, kQVSerialOneStopBit, kQVSerialRtsEnable, B9600,
       CS7 | PARENB},
      {"115200 8O2", 115200, 8, kQVSerialParityOdd, kQVSerialTwoStopBits, kQVSerialRtsDisable, B115200,
       CS8 | PARENB | PARODD | CSTOPB},
      {"1200 5M1.5", 1200, 5, kQVSerialParityMark, kQVSerialOne5StopBits, kQVSerialRtsDisable, B1200,
       CS5 | PARENB | PARODD | CMSPAR | CSTOPB},
      {"57600 6S1 handshake", 57600, 6, kQVSerialParitySpace, kQVSerialOneStopBit, kQVSerialRtsHandshake,
       B57600, CS6 | PARENB | CMSPAR | CRTSCTS},
      // Only the low two bits of the RTS control count.
      {"38400 8N1 high bits", 38400, 8, kQVSerialParityNone, kQVSerialOneStopBit,
       0x10u | kQVSerialRtsHandshake, B38400, CS8 | CRTSCTS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    SQVSerialPortSettings s = SettingsFor(pty.Name());
    s.baudRate = c.baud;
    s.dataBits = c.dataBits;
    s.parity = c.parity;
    s.stopBits = c.stopBits;
    s.rtsControl = c.rts;
    constexpr tcflag_t kLineFlags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
    termios mapped{};
    mapped.c_cflag = kLineFlags;  // every flag the settings decide is set or cleared
    mapped.c_lflag = ICANON | ECHO;
    ASSERT_TRUE(QVSerialLineTermios(s, mapped));
    EXPECT_EQ(::cfgetospeed(&mapped), c.speed);
    EXPECT_EQ(::cfgetispeed(&mapped), c.speed);
    EXPECT_EQ(mapped.c_cflag & kLineFlags, c.flags);
    EXPECT_EQ(mapped.c_lflag & (ICANON | ECHO), 0u);

    // On the device: a pseudo-terminal keeps 8 data bits without parity
    // whatever it is asked, the rest it takes as a port does.
    SQVSerialPort port;
    ASSERT_EQ(port.Open(s), 1);
    termios line{};
    ASSERT_EQ(::tcgetattr(port.handle, &line), 0);
    EXPECT_EQ(::cfgetospeed(&line), c.speed);
    constexpr tcflag_t kPtyKeeps = PARODD | CMSPAR | CSTOPB | CRTSCTS;
    EXPECT_EQ(line.c_cflag & kPtyKeeps, c.flags & kPtyKeeps);
  }
}

class QVSerialPortRefusalTest : public platform::testsupport::TempFolderTest {};

TEST_F(QVSerialPortRefusalTest, NamesThatAreNoCharacterDeviceAreRefused) {
  const std::string file = (Root() / "port").string();
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  const std::string fifo = (Root() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& name : {file, fifo, Root().string(), (Root() / "missing").string()}) {
    SCOPED_TRACE(name);
    SQVSerialPort port;
    EXPECT_EQ(port.Open(SettingsFor(name)), -2);
    EXPECT_EQ(port.handle, -1);
    EXPECT_EQ(port.bOpen, 0);
    ExpectDefaults(port.settings);
  }
  // A character device that is no terminal has no line to set.
  SQVSerialPort null;
  EXPECT_EQ(null.Open(SettingsFor("/dev/null")), -2);
  EXPECT_EQ(null.handle, -1);
}

TEST(QVSerialPortTest, LineValuesWithoutATermiosFormAreRefused) {
  struct Case {
    const char* name;
    uint32_t baud;
    uint8_t dataBits;
    uint8_t parity;
    uint8_t stopBits;
    uint32_t rts;
  };
  const Case cases[] = {
      {"baud 12345", 12345, 8, 0, 0, 0},
      {"9 data bits", 19200, 9, 0, 0, 0},
      {"parity 5", 19200, 8, 5, 0, 0},
      {"stop bits 3", 19200, 8, 0, 3, 0},
      {"RTS toggle", 19200, 8, 0, 0, kQVSerialRtsToggle},
      {"no baud rate", 0, 8, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    SQVSerialPortSettings s = SettingsFor(pty.Name());
    s.baudRate = c.baud;
    s.dataBits = c.dataBits;
    s.parity = c.parity;
    s.stopBits = c.stopBits;
    s.rtsControl = c.rts;
    SQVSerialPort port;
    EXPECT_EQ(port.Open(s), -2);
    EXPECT_EQ(port.handle, -1);
    EXPECT_EQ(port.bOpen, 0);
  }
}

TEST(QVSerialPortTest, APortIsOpenedOnlyOnce) {
  PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  SQVSerialPort first;
  ASSERT_EQ(first.Open(SettingsFor(pty.Name())), 1);
  SQVSerialPort second;
  EXPECT_EQ(second.Open(SettingsFor(pty.Name())), -2);
  EXPECT_EQ(second.handle, -1);
  EXPECT_TRUE(first.IsOpen());
}

}  // namespace
