#pragma once
// The create parameters of the input and interface agents: displays,
// cameras, the operating-system information agent, the GUI transceiver, the
// desktop grab and the file loader. Their consumers compare the type code
// (error 3). The agent factories read the device fields (share flags and
// device indices) before they create an agent; the agents take over the
// rest. Fields without a name of their own are carried for the consuming
// agents, which settle their meaning.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVArray.h"
#include "core/runtime/entities/QVCreateParams.h"
#include "core/runtime/entities/QVParamTypes.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "platform/messages/Msg.h"

template <class TDerived, class TFields, int32_t kCode>
using CQVIAP_Base =
    CQVCreateParamT<TDerived, CQVAgentCreateParam, TFields, kCode, EQVParamConsumer::kComparesCode>;

// --- Image displays (GL and GDI) ---------------------------------------------

struct SQVIAP_ImgDisplayFields {
  SQVDisplayBlock display;
  // Check the display in the resource data set before creating (together
  // with bit 0 of the display's output options).
  int32_t bDisplayResource = 1;

  friend bool operator==(const SQVIAP_ImgDisplayFields&, const SQVIAP_ImgDisplayFields&) = default;
};

class CQVIAP_GlDisplay final
    : public CQVIAP_Base<CQVIAP_GlDisplay, SQVIAP_ImgDisplayFields, kQVParamGlDisplay> {};
class CQVIAP_ImgDisplay final
    : public CQVIAP_Base<CQVIAP_ImgDisplay, SQVIAP_ImgDisplayFields, kQVParamImgDisplay> {};

// --- Direct3D display --------------------------------------------------------

struct SQVIAP_DxDisplayFields {
  SQVDisplayBlock display;
  int32_t value1 = 0;
  // Mode handed over with an external window.
  int32_t windowMode = 2;
  void* externalWindow = nullptr;
  int64_t value2 = 0;
  int32_t bDisplayResource = 1;
  SQVDx9ParamBlock dx9Param;
  // Null: the core's image-transport settings.
  const SQVPresenterImageTransportParam* imageTransport = nullptr;

  friend bool operator==(const SQVIAP_DxDisplayFields&, const SQVIAP_DxDisplayFields&) = default;
};

class CQVIAP_DxDisplay final
    : public CQVIAP_Base<CQVIAP_DxDisplay, SQVIAP_DxDisplayFields, kQVParamDxDisplay> {
 public:
  // Output option bit 2 with a window: the agent draws into that window with
  // windowMode; otherwise into a window of its own with mode 2.
  bool UsesExternalWindow() const { return (display.fOutOptions & 0x4u) != 0 && externalWindow != nullptr; }
  int32_t EffectiveWindowMode() const { return UsesExternalWindow() ? windowMode : 2; }
};

// --- Remote display server ---------------------------------------------------

struct SQVIAP_DeltaDisplayFields {
  int32_t value1 = -1;
  int32_t value2 = 2;
  int32_t bDisplayResource = 1;
  // Replaces the base part's creation value as the link value of the
  // creator's link entry.
  int32_t linkValue = 0;
  int32_t optionsSize = 48;
  int64_t optionBits = 0;
  // The display's index in the resource data set; -1 none.
  int32_t iDisplay = -1;
  // Taken over by the agent.
  uint8_t block[32] = {};
  int32_t value3 = 0;
  int32_t value4 = -1;

  friend bool operator==(const SQVIAP_DeltaDisplayFields&, const SQVIAP_DeltaDisplayFields&) = default;
};

class CQVIAP_DeltaDisplay final
    : public CQVIAP_Base<CQVIAP_DeltaDisplay, SQVIAP_DeltaDisplayFields, kQVParamDeltaDisplay> {};

// --- Cameras -----------------------------------------------------------------

// One device and capture mode a camera agent is to occupy (10960 bytes); the
// first entry is the device that is opened. The runtime reads only the
// device id; the mode definition behind it (opaque here) belongs to the
// optics records, which move it in and out byte for byte.
struct SQVCaptureModeEntry {
  // The device's number in the resource data set; -1 none.
  int32_t iDevice = -1;
  int32_t bUseDefinition = 0;
  alignas(8) uint8_t definition[10912] = {};
  uint8_t trailing[40] = {};
};
static_assert(sizeof(SQVCaptureModeEntry) == 10960);
static_assert(offsetof(SQVCaptureModeEntry, definition) == 8);
static_assert(offsetof(SQVCaptureModeEntry, trailing) == 10920);
static_assert(std::is_trivially_copyable_v<SQVCaptureModeEntry>);

struct SQVIAP_CameraFields {
  int32_t deviceValue = -1;
  int32_t value1 = -1;
  // Use a device that another agent already serves (the factory links that
  // agent instead of creating one).
  int32_t bShareDevice = 1;
  int32_t value2 = 0;
  void* pointer = nullptr;
  SQVInputTimingBlock timing;

  friend bool operator==(const SQVIAP_CameraFields&, const SQVIAP_CameraFields&) = default;
};

class CQVIAP_Camera final : public CQVIAP_Base<CQVIAP_Camera, SQVIAP_CameraFields, kQVParamCamera> {
 public:
  // Copied by the agent.
  CQVArrayT<SQVCaptureModeEntry> captureModes;

  // The device of the first capture-mode entry; -1 when there is none.
  int32_t DeviceIndex() const { return captureModes.count != 0 ? captureModes[0].iDevice : -1; }

  void ResetOwned() { captureModes.Clear(); }
  int CopyOwned(const CQVIAP_Camera& from) { return captureModes.CopyFrom(from.captureModes); }
};

// --- Operating-system information --------------------------------------------

struct SQVIAP_OSInfoFields {
  friend bool operator==(const SQVIAP_OSInfoFields&, const SQVIAP_OSInfoFields&) = default;
};

class CQVIAP_OSInfo final : public CQVIAP_Base<CQVIAP_OSInfo, SQVIAP_OSInfoFields, kQVParamOSInfo> {};

// --- GUI transceiver ---------------------------------------------------------

struct SQVIAP_GUITransceiverFields {
  platform::messages::WindowId hFrontendWnd = platform::messages::kNoWindow;
  int64_t value = 0;
  // The interaction type of its GUI data set (50: none).
  int32_t tInteraction = kQVGUIInteractionNone;

  friend bool operator==(const SQVIAP_GUITransceiverFields&, const SQVIAP_GUITransceiverFields&) = default;
};

class CQVIAP_GUITransceiver final
    : public CQVIAP_Base<CQVIAP_GUITransceiver, SQVIAP_GUITransceiverFields, kQVParamGUITransceiver> {
 public:
  // The control entries of its GUI data set. The parameter owns the array,
  // not the control data the entries refer to.
  CQVArrayT<SQVGUIInteractionEntry> entries;

  void ResetOwned() { entries.Clear(); }
  int CopyOwned(const CQVIAP_GUITransceiver& from) { return entries.CopyFrom(from.entries); }
  // A window that is given must be a window: error 5.
  int32_t FieldError() const;
};

// --- Desktop grab ------------------------------------------------------------

struct SQVIAP_ImgDesktopGrabFields {
  int64_t value1 = 0;
  // The display's index in the resource data set; -1 none.
  int32_t iDisplay = -1;
  uint8_t block[24] = {};
  int32_t framePeriod = -1;
  int32_t bDisplayResource = 1;
  int32_t bUseContentCache = 0;
  SQVInputTimingBlock timing;
  int32_t value2 = -1;
  int32_t value3 = 0;
  int64_t value4 = 0;
  int64_t value5 = 0;

  friend bool operator==(const SQVIAP_ImgDesktopGrabFields&, const SQVIAP_ImgDesktopGrabFields&) = default;
};

class CQVIAP_ImgDesktopGrab final
    : public CQVIAP_Base<CQVIAP_ImgDesktopGrab, SQVIAP_ImgDesktopGrabFields, kQVParamImgDesktopGrab> {};

// --- File loader -------------------------------------------------------------

struct SQVIAP_FileLoaderFields {
  int32_t idPlaylist = -1;
  int32_t idMediaCtrl = -1;
  int32_t bUseContentCache = 0;
  SQVInputTimingBlock timing;
  // Null: the core's image-transport settings.
  const SQVPresenterImageTransportParam* imageTransport = nullptr;

  friend bool operator==(const SQVIAP_FileLoaderFields&, const SQVIAP_FileLoaderFields&) = default;
};

class CQVIAP_FileLoader final
    : public CQVIAP_Base<CQVIAP_FileLoader, SQVIAP_FileLoaderFields, kQVParamFileLoader> {};
