#include "core/records/optics/QVSerialPort.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fs/FileFacts.h"

namespace {

// The settings' line values and what termios makes of them. A value without
// a row is refused: the line would otherwise run with other settings than
// the display expects.
struct BaudRow {
  uint32_t rate;
  speed_t speed;
};
constexpr BaudRow kBaudRates[] = {
    {110, B110},       {300, B300},         {600, B600},         {1200, B1200},       {2400, B2400},
    {4800, B4800},     {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},   {576000, B576000},
    {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
};

struct FlagRow {
  uint32_t value;
  tcflag_t set;    // control flags set
  tcflag_t clear;  // control flags cleared
};
constexpr FlagRow kDataBits[] = {
    {5, CS5, CSIZE},
    {6, CS6, CSIZE},
    {7, CS7, CSIZE},
    {8, CS8, CSIZE},
};
constexpr FlagRow kParities[] = {
    {kQVSerialParityNone, 0, PARENB | PARODD | CMSPAR}, {kQVSerialParityOdd, PARENB | PARODD, CMSPAR},
    {kQVSerialParityEven, PARENB, PARODD | CMSPAR},     {kQVSerialParityMark, PARENB | PARODD | CMSPAR, 0},
    {kQVSerialParitySpace, PARENB | CMSPAR, PARODD},
};
// termios knows one or two stop bits; the UART sends 1.5 for two at 5 data
// bits, as the product's 1.5 setting asks.
constexpr FlagRow kStopBits[] = {
    {kQVSerialOneStopBit, 0, CSTOPB},
    {kQVSerialOne5StopBits, CSTOPB, 0},
    {kQVSerialTwoStopBits, CSTOPB, 0},
};
// Disabled and enabled hold RTS low or high; handshake is hardware flow
// control. Toggling RTS around each transmission has no termios form.
struct RtsRow {
  uint32_t value;
  tcflag_t set;
  tcflag_t clear;
  int modemRequest;  // TIOCMBIC/TIOCMBIS on RTS, 0 none
};
constexpr RtsRow kRtsControls[] = {
    {kQVSerialRtsDisable, 0, CRTSCTS, TIOCMBIC},
    {kQVSerialRtsEnable, 0, CRTSCTS, TIOCMBIS},
    {kQVSerialRtsHandshake, CRTSCTS, 0, 0},
};

template <typename Row, size_t N>
const Row* FindRow(const Row (&rows)[N], uint32_t value) noexcept {
  for (const Row& row : rows) {
    if (row.value == value) return &row;
  }
  return nullptr;
}

const RtsRow* RtsRowOf(const SQVSerialPortSettings& s) noexcept {
  return FindRow(kRtsControls, s.rtsControl & 3u);
}

bool ApplyLine(int fd, const SQVSerialPortSettings& s) noexcept {
  termios line{};
  if (::tcgetattr(fd, &line) != 0 || !QVSerialLineTermios(s, line)) return false;
  if (::tcsetattr(fd, TCSANOW, &line) != 0) return false;
  const RtsRow* rts = RtsRowOf(s);
  if (rts->modemRequest != 0) {
    int bits = TIOCM_RTS;
    // Devices without modem lines (pseudo-terminals, some USB adapters)
    // cannot be asked; the line settings above still hold.
    if (::ioctl(fd, rts->modemRequest, &bits) != 0 && errno != ENOTTY && errno != EINVAL) return false;
  }
  return true;
}

}  // namespace

bool QVSerialLineTermios(const SQVSerialPortSettings& s, termios& out) noexcept {
  const BaudRow* baud = nullptr;
  for (const BaudRow& row : kBaudRates) {
    if (row.rate == s.baudRate) baud = &row;
  }
  const FlagRow* data = FindRow(kDataBits, s.dataBits);
  const FlagRow* parity = FindRow(kParities, s.parity);
  const FlagRow* stop = FindRow(kStopBits, s.stopBits);
  const RtsRow* rts = RtsRowOf(s);
  if (baud == nullptr || data == nullptr || parity == nullptr || stop == nullptr || rts == nullptr)
    return false;

  termios line = out;
  // A serial device of the product passes bytes unchanged: no line
  // discipline, no echo, no translation.
  ::cfmakeraw(&line);
  line.c_cflag |= CLOCAL | CREAD;
  for (const FlagRow* row : {data, parity, stop}) {
    line.c_cflag &= ~row->clear;
    line.c_cflag |= row->set;
  }
  line.c_cflag &= ~rts->clear;
  line.c_cflag |= rts->set;
  if (::cfsetispeed(&line, baud->speed) != 0 || ::cfsetospeed(&line, baud->speed) != 0) return false;
  out = line;
  return true;
}

void SQVSerialPortSettings::Init() noexcept {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  baudRate = 19200;
  dataBits = 8;
  parity = kQVSerialParityNone;
  stopBits = kQVSerialOneStopBit;
  rtsControl = kQVSerialRtsDisable;
  tmOutRead = 1000;
}

bool SQVSerialPortSettings::IsValid() const noexcept {
  return portName[0] != '\0' && ::memchr(portName, '\0', sizeof(portName)) != nullptr && baudRate != 0 &&
         dataBits != 0;
}

int SQVSerialPort::Open(const SQVSerialPortSettings& wanted) noexcept {
  if (bOpen != 0 || IsOpen()) return 0;
  const SQVSerialPortSettings s = wanted;
  if (!s.IsValid()) {
    Close();
    return -2;
  }
  // Only a character device is opened: a name pointing at a file or a pipe
  // is refused before anything is opened.
  struct stat facts {};
  if (::stat(s.portName, &facts) != 0 || !S_ISCHR(facts.st_mode)) {
    Close();
    return -2;
  }
  // Non-blocking so that a line without carrier does not hold the open; the
  // descriptor is made blocking once CLOCAL is set.
  const int fd = ::open(s.portName, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Close();
    return -2;
  }
  handle = fd;
  struct stat opened {};
  const int flags = ::fcntl(fd, F_GETFL);
  const bool ok = ::fstat(fd, &opened) == 0 && S_ISCHR(opened.st_mode) && ::isatty(fd) == 1 &&
                  ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::ioctl(fd, TIOCEXCL) == 0 && ApplyLine(fd, s) &&
                  flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
  if (!ok) {
    Close();
    return -2;
  }
  settings = s;
  bOpen = 1;
  return 1;
}

void SQVSerialPort::Close() noexcept {
  if (handle >= 0) platform::fs::CloseDescriptor(handle);
  handle = -1;
  bOpen = 0;
  settings.Init();
}
