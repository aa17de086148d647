#pragma once
// The operating-system information agent "IA_OS_INFO" (input agent, type
// code 1): keeps the core's picture of the machine's devices. It owns
// "DEVINFO_OUT" (the displays, their adapter definitions, the display
// identification table and the desktop topology), "DEVINFO_IN" (the capture
// devices) and "INFO_OS" (a data set by name only), and tells the front end
// with message 1030 after each enumeration (wParam 20 outputs, 21 inputs;
// lParam the data set's id).
//
// This form enumerates the display outputs from the installed display layer
// (QVInstallDisplayLayer); the capture-device list stays empty until the
// capture layer exists.
//
// Requests: the start (23 with the mask in the reply slot's payload, 50
// with it as the value; bit 0 inputs, bit 1 outputs, no value both),
// answered with 1 or -1 when an enumeration failed (the first start with 1
// once the agent runs); 74 enumerates the
// outputs again; 55 gives the notification's hold back.

#include <cstdint>

#include "core/runtime/agents/QVActiveAgent.h"

class CQVDataSet;
class CQVIO_Subscribe;

class CQVIA_OSInfo final : public CQVActiveAgent {
 public:
  CQVIA_OSInfo();

  // Requires a CQVIAP_OSInfo (error 3); creates the three data sets.
  int OnCreate(CQVParam* param) override;
  int OnDestroy() override;
  int HandleRequest(uint32_t* error, int32_t* result, int32_t cycleFlag, int32_t code, void* pointer) override;

  // Bit 0: the capture devices, bit 1: the display outputs; 1030 after
  // each that was done. 1, or -1 when one failed.
  int Refresh(uint32_t mask);
  // 1 done, -1 failed.
  int EnumerateOutputs();
  int EnumerateInputs();

  int32_t OutDevicesId() const;
  int32_t InDevicesId() const;

 private:
  CQVIO_Subscribe* outDevices_ = nullptr;
  CQVIO_Subscribe* inDevices_ = nullptr;
  CQVIO_Subscribe* osInfo_ = nullptr;
  bool firstStartDone_ = false;
};
