#pragma once
// The serial port of the information display (a small LCD that shows the
// core's state): its name, line parameters and, while open, its descriptor.
// The network area keeps one; start-up opens it when the settings enable the
// display.

#include <cstdint>

struct SQVSerialPortInfo {
  char name[72] = {};
  int32_t flags = 0;
  int32_t baudRate = 19200;
  int32_t dataBits = 8;
  int32_t parity = 0;
  int32_t stopBits = 0;
  int32_t timeoutMs = 1000;
  // The open port's file descriptor; -1 when closed.
  int32_t handle = -1;

  bool IsOpen() const { return handle >= 0; }
  // Closes the port when one is open and resets the object: name and flags
  // cleared, 19200 baud, 8 data bits, parity and stop bits 0, time-out 1000,
  // no handle.
  void Close();
};
