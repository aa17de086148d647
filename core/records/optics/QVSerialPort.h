#pragma once
// The serial port of the information display (a small LCD that shows the
// core's state): the settings the settings-file reader fills
// (RuntimeOptions/OutputDevices/SerialInfoLCD) and the open port the network
// area keeps. Start-up opens the port when the display is switched on; the
// core's stop and the network area's stop and clean-up close it.
//
// The line is set up through termios. Parity, stop bits and RTS control keep
// the numbering of the settings (that of the product's device control block);
// one table maps them (see QVSerialPort.cpp).

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Parity values.
inline constexpr uint8_t kQVSerialParityNone = 0;
inline constexpr uint8_t kQVSerialParityOdd = 1;
inline constexpr uint8_t kQVSerialParityEven = 2;
inline constexpr uint8_t kQVSerialParityMark = 3;
inline constexpr uint8_t kQVSerialParitySpace = 4;
// Stop-bit values.
inline constexpr uint8_t kQVSerialOneStopBit = 0;
inline constexpr uint8_t kQVSerialOne5StopBits = 1;
inline constexpr uint8_t kQVSerialTwoStopBits = 2;
// RTS control (only the low two bits count).
inline constexpr uint32_t kQVSerialRtsDisable = 0;
inline constexpr uint32_t kQVSerialRtsEnable = 1;
inline constexpr uint32_t kQVSerialRtsHandshake = 2;
inline constexpr uint32_t kQVSerialRtsToggle = 3;

struct SQVSerialPortSettings {
  // The system's device name of the port ("/dev/ttyS0"), up to 71 characters.
  char portName[72];
  uint32_t baudRate;
  uint8_t dataBits;
  uint8_t parity;
  uint8_t stopBits;
  uint32_t rtsControl;
  // tmOutRead, in milliseconds.
  uint32_t tmOutRead;

  SQVSerialPortSettings() noexcept { Init(); }
  // Empty name, 19200 baud, 8 data bits, no parity, one stop bit, RTS
  // disabled, 1000 ms.
  void Init() noexcept;
  // Usable: a name (terminated inside its field), a baud rate and data bits.
  bool IsValid() const noexcept;
};
static_assert(std::is_trivially_copyable_v<SQVSerialPortSettings>);
static_assert(sizeof(SQVSerialPortSettings) == 88);
static_assert(offsetof(SQVSerialPortSettings, baudRate) == 72);
static_assert(offsetof(SQVSerialPortSettings, dataBits) == 76);
static_assert(offsetof(SQVSerialPortSettings, parity) == 77);
static_assert(offsetof(SQVSerialPortSettings, stopBits) == 78);
static_assert(offsetof(SQVSerialPortSettings, rtsControl) == 80);
static_assert(offsetof(SQVSerialPortSettings, tmOutRead) == 84);

// Makes line the raw line of the settings: cfmakeraw, CLOCAL and CREAD,
// then baud rate, data bits, parity, stop bits and RTS handshake from the
// one table. false for a value without a termios form (line unchanged
// then).
bool QVSerialLineTermios(const SQVSerialPortSettings& settings, struct termios& line) noexcept;

// The settings-file reader's name of the same record.
using SQVSerialPortParam = SQVSerialPortSettings;

struct SQVSerialPort {
  int32_t bOpen = 0;
  // The settings the port was opened with.
  SQVSerialPortSettings settings;
  uint64_t plainSize = kPlainSize;
  // The open port's file descriptor; -1 when closed.
  int32_t handle = -1;

  static constexpr uint64_t kPlainSize = sizeof(int32_t) + sizeof(SQVSerialPortSettings);

  SQVSerialPort() noexcept = default;
  ~SQVSerialPort() { Close(); }
  SQVSerialPort(const SQVSerialPort&) = delete;
  SQVSerialPort& operator=(const SQVSerialPort&) = delete;

  bool IsOpen() const noexcept { return handle >= 0; }

  // Opens the port of usable settings for reading and writing, exclusively
  // (no other opener; TIOCEXCL and an advisory lock), as an existing
  // character device, and applies baud rate, data bits, parity, stop bits and
  // RTS control over the line's raw mode. 1 open (settings copied, bOpen 1);
  // 0 the record is open already (nothing changes); -2 refused or failed:
  // unusable settings, a name that is no character device, a value the line
  // cannot take, or the system's refusal; the record is then closed.
  int Open(const SQVSerialPortSettings& wanted) noexcept;

  // Closes an open port; then bOpen 0, the settings at their defaults and no
  // handle. The plain-size word stays. Harmless on a closed record.
  void Close() noexcept;
};
static_assert(offsetof(SQVSerialPort, settings) == 4);
static_assert(SQVSerialPort::kPlainSize == 92);
static_assert(offsetof(SQVSerialPort, plainSize) == 96);
static_assert(offsetof(SQVSerialPort, handle) == 104);
