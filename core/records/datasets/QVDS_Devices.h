#pragma once
// The data sets of device information and image capture.
//
// The operating-system information agent publishes "DEVINFO_IN"
// (CQVDS_InDevices, the capture devices), "DEVINFO_OUT" (CQVDS_OutDevices,
// displays, adapters, the display identification table and the desktop
// topology) and "INFO_OS" (CQVDS_OSInfo, which holds nothing and answers
// every request with -1). Capture agents publish their images under their
// own names: cameras CQVDS_CameraIA, the file loader CQVDS_FileLoader, the
// desktop grab CQVDS_ImgDesktopGrab and the image display agent
// CQVDS_ImgDisplay. The calibration and presenter schedulers publish their
// input-device information as "<agent>_IMGCTRL" (CQVDS_ImgMediaCtrl).
//
// Requests (any caller unless owner only):
//
// CQVDS_InDevices
//   7    read   int32 index + destination: copies description [index]
//               (out of range -1)
//        write  int32 index + source: an index at or beyond the count appends
//               a copy (an index beyond it gets the real index written back),
//               an index inside replaces; null buffer empties the list; null
//               source -1
//   83   read   pointer slot: the address of the list
//
// CQVDS_CameraIA (a null read buffer answers 0)
//   35 r state; 36 r/w frameTiming (null zero); 41 r buffer address;
//   42 r current frame / w owner only (null -1); 43 r current frame when the
//   buffer has frames and the index is valid, else null (1); 44 r format /
//   w owner only (Create, frames cleared); 45 r/w frame index; 125 / 127 r/w
//   iSelA / iSelB (null -1)
//
// CQVDS_FileLoader, CQVDS_ImgDesktopGrab (writes by any caller)
//   35 r; 41 r; 42 r frame 0 (null when none) / w into the current frame:
//   an index at or beyond the frame count is reset to -1 first, null clears
//   that frame (-1 when none), a frame of another size is refused (0);
//   44 r / w Create without clearing; 117 r/w change mask (null 0);
//   ImgDesktopGrab also 36 r/w frameTiming (null zero)
//
// CQVDS_ImgDisplay (writes by any caller)
//   35 r; 42 r current frame / w (null: 1 without effect; another size 0);
//   44 r / w without clearing; 45 r/w. A read with a null buffer answers 1
//   without effect (CQVDataSet::Read refuses null buffers with 0 before the
//   class runs, so only a direct ReadRequest sees that answer).
//
// CQVDS_ImgMediaCtrl ("%s_IMGCTRL" of the calibration and presenter
// schedulers; any caller)
//   37   read   SQVInDevInfo: a copy of inDevInfo (failed copy -1)
//        write  SQVInDevInfo: copied in (failed copy -1); null resets it
//   38   read   pointer slot: the address of inDevInfo
//   39   r/w    SQVMediaInput: input (null: empty)

#include <array>
#include <cstdint>
#include <type_traits>

#include "core/records/datasets/QVDataSetItems.h"
#include "core/records/datasets/QVInDevInfo.h"
#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVDesktopTopology.h"
#include "core/records/params/QVDisplayAdapterDef.h"
#include "core/records/params/QVDisplayIdentTable.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/scheduling/QVResourceQuery.h"

inline constexpr char kQVInDevicesDataSetName[] = "DEVINFO_IN";
inline constexpr char kQVOutDevicesDataSetName[] = "DEVINFO_OUT";
inline constexpr char kQVOSInfoDataSetName[] = "INFO_OS";
// The input-device data set of a scheduler: the agent's name and the suffix.
inline constexpr char kQVImgMediaCtrlNameFormat[] = "%s_IMGCTRL";

// Request 83 of the device lists hands out the list's address.
inline constexpr uint32_t kQVReqDeviceListPtr = kQVReqCtrlRecords;

// Timing of the last captured frame (request 36).
struct SQVFrameTiming {
  uint8_t block[16];
  int32_t iValue;
};
static_assert(sizeof(SQVFrameTiming) == 20);

// The buffer of the indexed requests 6, 7 and 14 where they carry an index:
// the index first, the record after it.
template <typename T>
struct SQVIndexedRecord {
  int32_t index;
  T* record;
};

class CQVDS_OSInfo final : public CQVDataSet {
 public:
  CQVDS_OSInfo() : CQVDataSet(kQVDSTypeOSInfo) {}
  int ReadRequest(uint32_t, void*, CQVAgent*) override { return -1; }
  int WriteRequest(uint32_t, void*, CQVAgent*) override { return -1; }
};

class CQVDS_InDevices final : public CQVItemDataSet {
 public:
  CQVArrayT<SQVCaptureDeviceDesc> devices;

  CQVDS_InDevices();

 private:
  static const SQVDataSetItemTable& Table();
  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
  int ReadDevice(void* buffer, CQVAgent*);
  int WriteDevice(void* buffer, CQVAgent*);
};

// One display of "DEVINFO_OUT": its wide name, the narrow (UTF-8) copy the
// adapters link by, and the index of its adapter (-1: none). Links are
// indices, never addresses, so growing the adapter array leaves them valid.
struct SQVOutDisplay {
  char16_t wszName[kQVAdapterNameChars];
  char szName[kQVAdapterNameChars];
  int32_t iAdapter;
};
static_assert(std::is_trivially_copyable_v<SQVOutDisplay>);

// One display adapter of "DEVINFO_OUT": its definition, the narrow name made
// from the display name it carries (monitorInfo.szDevice), the position of
// the display of that name (-1: none) and its own index.
struct SQVOutAdapter {
  SQVDisplayAdapterDef def;
  char szName[kQVAdapterNameChars];
  int32_t iDisplay;
  int32_t iIndex;
};
static_assert(std::is_trivially_copyable_v<SQVOutAdapter>);

// CQVDS_OutDevices (any caller)
//   6    read   SQVIndexedRecord<SQVOutDisplay>: copies display [index]
//               (out of range -1)
//        write  SQVIndexedRecord<SQVOutDisplay>: the narrow name is made from
//               the wide one (UTF-8, cut at a character within 71 bytes);
//               appended (index at or beyond the count; a larger index is
//               written back as the real one) or display [index] replaced;
//               null buffer empties displays and adapters; null source -1
//   14   read   SQVIndexedRecord<SQVOutAdapter>: copies adapter [index]
//        write  SQVDisplayAdapterDef: an adapter of the same narrow name is
//               replaced (keeping its index), otherwise appended with the
//               next index; linked both ways with the display of that name;
//               null empties the adapters
//   21   read   pointer slot: the address of layout
//        write  SQVDisplayIdentTable, owner only: copied in (a failed copy
//               empties layout, -1); null empties it
//   26   read   SQVDesktopTopology: a copy of desktopRecord (a failed copy
//               releases the caller's record, -1). Without a buffer the
//               class answers 1 for a stored kind 1, 2 or 3, else 0
//               (CQVDataSet::Read refuses it with 0 before the class runs)
//        write  SQVDesktopTopology, owner only: copied in (a failed copy
//               releases the stored one, -1); null: counts 0, kind 4
//   83   read   pointer slot: the address of displays
class CQVDS_OutDevices final : public CQVItemDataSet {
 public:
  CQVArrayT<SQVOutDisplay> displays;
  CQVArrayT<SQVOutAdapter> adapters;
  // The display identification table.
  SQVDisplayIdentTable layout;
  // The desktop topology.
  SQVDesktopTopology desktopRecord;

  CQVDS_OutDevices();

  // The adapter a display links to; null for none. Valid while the caller
  // keeps its hold.
  const SQVOutAdapter* AdapterOf(const SQVOutDisplay& display) const noexcept;

 private:
  static const SQVDataSetItemTable& Table();
  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
  void Empty() noexcept;
  int ReadDisplay(void* buffer, CQVAgent*);
  int WriteDisplay(void* buffer, CQVAgent*);
  int ReadAdapter(void* buffer, CQVAgent*);
  int WriteAdapter(void* buffer, CQVAgent*);
  int ReadDesktop(void* buffer, CQVAgent*);
  // Position of the display with the narrow name; -1 for none.
  int32_t FindDisplay(const char* name) const noexcept;
};

class CQVDS_CameraIA final : public CQVItemDataSet {
 public:
  SQVFrameTiming frameTiming{};
  int32_t iSelA = -1;
  int32_t iSelB = -1;
  SQVImgBuffer img;

  CQVDS_CameraIA();

 private:
  static const SQVDataSetItemTable& Table();
  int ReadValidFrame(void* buffer, CQVAgent*);
};

// The single-frame producers: file loader and desktop grab share their rows;
// the grab also answers 36.
class CQVDS_FrameProducerBase : public CQVItemDataSet {
 public:
  SQVImgBuffer img;

 protected:
  CQVDS_FrameProducerBase(int32_t typeCodeValue, const SQVDataSetItemTable& items)
      : CQVItemDataSet(typeCodeValue, items) {}
  // The rows both producers answer.
  static std::array<SQVDataSetItem, 6> ProducerRows();
  int WriteFrame(void* buffer, CQVAgent*);
};

class CQVDS_FileLoader final : public CQVDS_FrameProducerBase {
 public:
  CQVDS_FileLoader();

 private:
  static const SQVDataSetItemTable& Table();
};

class CQVDS_ImgDesktopGrab final : public CQVDS_FrameProducerBase {
 public:
  SQVFrameTiming frameTiming{};

  CQVDS_ImgDesktopGrab();

 private:
  static const SQVDataSetItemTable& Table();
};

class CQVDS_ImgDisplay final : public CQVItemDataSet {
 public:
  SQVImgBuffer img;

  CQVDS_ImgDisplay();
  int ReadRequest(uint32_t code, void* buffer, CQVAgent* reader) override;

 private:
  static const SQVDataSetItemTable& Table();
};

class CQVDS_ImgMediaCtrl final : public CQVItemDataSet {
 public:
  SQVInDevInfo inDevInfo;
  SQVMediaInput input;

  CQVDS_ImgMediaCtrl();

 private:
  static const SQVDataSetItemTable& Table();
  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;
};
