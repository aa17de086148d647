#pragma once
// The presentation start parameters: how the presenter starts each of its
// pipes. A list of records, each with a 664-byte plain part (also the record
// block of the binary form), resource entries of 1056 bytes and an optional
// playlist text. The idle scheduler's start-parameter data set keys them by
// the agent id in the second word.
//
// The list leaves the record layer in two forms:
//   - XML: one PresentStartParam element per record, appended under the
//     element the setup-file writer hands over (WriteXml);
//   - binary: the used records and their entries as a flat little-endian
//     image, in request buffers and on the command link between cores
//     (WriteBinary / ReadBinary). Its size is
//     4 + sum over the used records of (668 + 1056 * entries).
//
// Bytes 308 to 655 and 660 to 663 of the plain part are fields of the
// presenter that this layer does not interpret; they are carried unchanged.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVByteCursor.h"
#include "core/runtime/base/QVList.h"
#include "platform/xml/Node.h"

inline constexpr size_t kQVPresentStartPlainBytes = 664;
inline constexpr size_t kQVPresentResourceBytes = 1056;
// A record block and its entry count in the binary form.
inline constexpr uint64_t kQVPresentStartBlockBytes = kQVPresentStartPlainBytes + 4;

// Groups of optional settings of a resource entry (fParamSet: what the entry
// sets, fParamAvailable: what the input offers).
inline constexpr int32_t kQVResParamCrop = 0x01;
inline constexpr int32_t kQVResParamPartialSel = 0x02;
inline constexpr int32_t kQVResParamVisionRGB = 0x04;
inline constexpr int32_t kQVResParamMaxDim = 0x10;
inline constexpr int32_t kQVResParamContentCache = 0x20;

// The capture-card settings of an input, in their order in the entry:
// X(name, value type). Each value sits behind a 32-bit slot word.
#define QV_VISION_RGB_LIST(X) \
  X(HorPos, int32_t)          \
  X(HorScale, uint32_t)       \
  X(VertPos, int32_t)         \
  X(CaptWidth, uint32_t)      \
  X(CaptHeight, uint32_t)     \
  X(Brightness, int32_t)      \
  X(Contrast, int32_t)        \
  X(BlackLevel, int32_t)      \
  X(Phase, int32_t)           \
  X(RedGain, int32_t)         \
  X(GreenGain, int32_t)       \
  X(BlueGain, int32_t)        \
  X(RedOffset, int32_t)       \
  X(GreenOffset, int32_t)     \
  X(BlueOffset, int32_t)      \
  X(Saturation, int32_t)      \
  X(Hue, int32_t)             \
  X(VideoStandard, uint32_t)  \
  X(Equalisation, uint32_t)   \
  X(CropTop, int32_t)         \
  X(CropLeft, int32_t)        \
  X(CropWidth, uint32_t)      \
  X(CropHeight, uint32_t)     \
  X(OutputWidth, uint32_t)    \
  X(OutputHeight, uint32_t)

// One input of a presentation with its capture settings; its memory image is
// its binary form.
struct SQVPresentResourceParam {
  int32_t bUsed = 0;
  int32_t tResource = 0;
  int32_t tDevice = 0;
  int32_t tDevClass = 0;
  int32_t iDevClassEnum = 0;
  int32_t iOrderEnum = 0;
  int32_t uid = 0;
  char16_t uidStr[260] = {};
  char16_t desc[128] = {};
  int32_t fParamSet = 0;
  int32_t fParamAvailable = 0;
  uint32_t cropLeft = 0;
  uint32_t cropTop = 0;
  uint32_t cropRight = 0;
  uint32_t cropBottom = 0;
  int32_t bAllowUpscaling = 0;
  uint32_t dimMaxX = 0;
  uint32_t dimMaxY = 0;
  int32_t fPartialParamSel = 0;
#define QV_VISION_RGB_FIELD(name, T) \
  uint32_t slotVRGB_##name = 0;      \
  T VRGB_##name = 0;
  QV_VISION_RGB_LIST(QV_VISION_RGB_FIELD)
#undef QV_VISION_RGB_FIELD
  int32_t VRGB_iChannel = 0;
  uint32_t qCntCacheFramesMin = 0;
  float fCntCacheFrameDelayGet = 0.0f;
};
static_assert(std::is_standard_layout_v<SQVPresentResourceParam>);
static_assert(std::is_trivially_copyable_v<SQVPresentResourceParam>);
static_assert(sizeof(SQVPresentResourceParam) == kQVPresentResourceBytes);
static_assert(offsetof(SQVPresentResourceParam, tResource) == 4);
static_assert(offsetof(SQVPresentResourceParam, tDevice) == 8);
static_assert(offsetof(SQVPresentResourceParam, tDevClass) == 12);
static_assert(offsetof(SQVPresentResourceParam, iDevClassEnum) == 16);
static_assert(offsetof(SQVPresentResourceParam, iOrderEnum) == 20);
static_assert(offsetof(SQVPresentResourceParam, uid) == 24);
static_assert(offsetof(SQVPresentResourceParam, uidStr) == 28);
static_assert(offsetof(SQVPresentResourceParam, desc) == 548);
static_assert(offsetof(SQVPresentResourceParam, fParamSet) == 804);
static_assert(offsetof(SQVPresentResourceParam, fParamAvailable) == 808);
static_assert(offsetof(SQVPresentResourceParam, cropLeft) == 812);
static_assert(offsetof(SQVPresentResourceParam, cropTop) == 816);
static_assert(offsetof(SQVPresentResourceParam, cropRight) == 820);
static_assert(offsetof(SQVPresentResourceParam, cropBottom) == 824);
static_assert(offsetof(SQVPresentResourceParam, bAllowUpscaling) == 828);
static_assert(offsetof(SQVPresentResourceParam, dimMaxX) == 832);
static_assert(offsetof(SQVPresentResourceParam, dimMaxY) == 836);
static_assert(offsetof(SQVPresentResourceParam, fPartialParamSel) == 840);
static_assert(offsetof(SQVPresentResourceParam, slotVRGB_HorPos) == 844);
static_assert(offsetof(SQVPresentResourceParam, VRGB_HorPos) == 848);
static_assert(offsetof(SQVPresentResourceParam, VRGB_HorScale) == 856);
static_assert(offsetof(SQVPresentResourceParam, VRGB_VertPos) == 864);
static_assert(offsetof(SQVPresentResourceParam, VRGB_CaptWidth) == 872);
static_assert(offsetof(SQVPresentResourceParam, VRGB_CaptHeight) == 880);
static_assert(offsetof(SQVPresentResourceParam, VRGB_Brightness) == 888);
static_assert(offsetof(SQVPresentResourceParam, VRGB_Contrast) == 896);
static_assert(offsetof(SQVPresentResourceParam, VRGB_BlackLevel) == 904);
static_assert(offsetof(SQVPresentResourceParam, VRGB_Phase) == 912);
static_assert(offsetof(SQVPresentResourceParam, VRGB_RedGain) == 920);
static_assert(offsetof(SQVPresentResourceParam, VRGB_GreenGain) == 928);
static_assert(offsetof(SQVPresentResourceParam, VRGB_BlueGain) == 936);
static_assert(offsetof(SQVPresentResourceParam, VRGB_RedOffset) == 944);
static_assert(offsetof(SQVPresentResourceParam, VRGB_GreenOffset) == 952);
static_assert(offsetof(SQVPresentResourceParam, VRGB_BlueOffset) == 960);
static_assert(offsetof(SQVPresentResourceParam, VRGB_Saturation) == 968);
static_assert(offsetof(SQVPresentResourceParam, VRGB_Hue) == 976);
static_assert(offsetof(SQVPresentResourceParam, VRGB_VideoStandard) == 984);
static_assert(offsetof(SQVPresentResourceParam, VRGB_Equalisation) == 992);
static_assert(offsetof(SQVPresentResourceParam, VRGB_CropTop) == 1000);
static_assert(offsetof(SQVPresentResourceParam, VRGB_CropLeft) == 1008);
static_assert(offsetof(SQVPresentResourceParam, VRGB_CropWidth) == 1016);
static_assert(offsetof(SQVPresentResourceParam, VRGB_CropHeight) == 1024);
static_assert(offsetof(SQVPresentResourceParam, VRGB_OutputWidth) == 1032);
static_assert(offsetof(SQVPresentResourceParam, VRGB_OutputHeight) == 1040);
static_assert(offsetof(SQVPresentResourceParam, VRGB_iChannel) == 1044);
static_assert(offsetof(SQVPresentResourceParam, qCntCacheFramesMin) == 1048);
static_assert(offsetof(SQVPresentResourceParam, fCntCacheFrameDelayGet) == 1052);

// The plain part of a start parameter record; its memory image is the
// record block of the binary form.
struct SQVPresentStartPlain {
  int32_t bUsed = 0;
  // The pipe's agent id.
  int32_t uidPipe = -1;
  int32_t InDev_bAlwaysUsePreferedFormat = 0;
  int32_t InDev_tPrefCaptFormat = 0;
  int32_t InDev_fExtDevState = 0;
  int32_t InOutDev_UseContentCache = 0;
  int32_t InOutDev_tStereo = 0;
  int32_t OutDev_bSwapEyes = 0;
  int32_t OutDev_bFullScreen3D = 0;
  int32_t OutDev_bCompVSync = 0;
  char16_t Common_Desc[128] = {};
  int32_t bStartOutput = 0;
  int32_t bRestart = 0;
  // Milliseconds.
  uint32_t tmDelay = 0;
  // The presenter's own fields (bytes 308 to 655), carried unchanged.
  uint8_t further[348] = {};
  // Bytes that follow the plain part in the binary form (the entry count and
  // the entries); set by WriteBinary.
  uint32_t qTailBytes = 0;
  // The presenter's own field at 660, carried unchanged.
  uint8_t furtherTail[4] = {};
};
static_assert(std::is_standard_layout_v<SQVPresentStartPlain>);
static_assert(std::is_trivially_copyable_v<SQVPresentStartPlain>);
static_assert(sizeof(SQVPresentStartPlain) == kQVPresentStartPlainBytes);
static_assert(offsetof(SQVPresentStartPlain, uidPipe) == 4);
static_assert(offsetof(SQVPresentStartPlain, InDev_bAlwaysUsePreferedFormat) == 8);
static_assert(offsetof(SQVPresentStartPlain, InDev_tPrefCaptFormat) == 12);
static_assert(offsetof(SQVPresentStartPlain, InDev_fExtDevState) == 16);
static_assert(offsetof(SQVPresentStartPlain, InOutDev_UseContentCache) == 20);
static_assert(offsetof(SQVPresentStartPlain, InOutDev_tStereo) == 24);
static_assert(offsetof(SQVPresentStartPlain, OutDev_bSwapEyes) == 28);
static_assert(offsetof(SQVPresentStartPlain, OutDev_bFullScreen3D) == 32);
static_assert(offsetof(SQVPresentStartPlain, OutDev_bCompVSync) == 36);
static_assert(offsetof(SQVPresentStartPlain, Common_Desc) == 40);
static_assert(offsetof(SQVPresentStartPlain, bStartOutput) == 296);
static_assert(offsetof(SQVPresentStartPlain, bRestart) == 300);
static_assert(offsetof(SQVPresentStartPlain, tmDelay) == 304);
static_assert(offsetof(SQVPresentStartPlain, further) == 308);
static_assert(offsetof(SQVPresentStartPlain, qTailBytes) == 656);
static_assert(offsetof(SQVPresentStartPlain, furtherTail) == 660);

struct SQVPresentStartParam : SQVPresentStartPlain {
  CQVArrayT<SQVPresentResourceParam> resources;
  // The playlist text from the core heap; null when absent.
  char* Playlist = nullptr;
  SQVPresentStartParam* next = nullptr;
  SQVPresentStartParam* previous = nullptr;

  SQVPresentStartParam() noexcept { Init(this); }
  ~SQVPresentStartParam() { ReleaseOwned(); }
  SQVPresentStartParam(const SQVPresentStartParam&) = delete;
  SQVPresentStartParam& operator=(const SQVPresentStartParam&) = delete;

  // The defaults: plain part zeroed, uidPipe -1, the words at 312 and 388
  // set to 5 and -1, no entries, no playlist, no links. Returns the record.
  static SQVPresentStartParam* Init(SQVPresentStartParam* record) noexcept;
  // Frees entries and playlist and deletes the record; null is ignored.
  static void Delete(SQVPresentStartParam* record) noexcept;

  SQVPresentStartPlain& Plain() noexcept { return *this; }
  const SQVPresentStartPlain& Plain() const noexcept { return *this; }

  // Plain part, entries and playlist of other (links kept). 1, or 0 when
  // memory ran out (this record is then back at its defaults).
  int CopyFrom(const SQVPresentStartParam& other) noexcept;
  void ReleaseOwned() noexcept;
};

struct SQVPresentStartParamList {
  uint64_t qReserved = 0;
  CQVListT<SQVPresentStartParam> list;

  // Deletes every record.
  void DeleteList() noexcept { list.Clear(); }
  SQVPresentStartParam* FindByAgent(int32_t agentId) const noexcept {
    for (SQVPresentStartParam* p = list.first; p != nullptr; p = p->next) {
      if (p->uidPipe == agentId) return p;
    }
    return nullptr;
  }

  // Appends one PresentStartParam element per record (used or not) under
  // element, each with a Playlist child holding the playlist as CDATA when
  // there is one, and one ResourceParam child per entry; an entry's optional
  // groups are written only when both fParamSet and fParamAvailable have
  // their bit. 1 written (an empty list too); 0 a null handle; -1 an element
  // or attribute could not be made (a float without a text, such as NaN,
  // included; the elements made before stay).
  int WriteXml(platform::xml::Node element) const;

  // Bytes of the binary form.
  uint64_t BinarySize() const noexcept;
  // The used records: the count, then per record its plain part, its entry
  // count and its entries. Sets qTailBytes of every used record first (the
  // receivers read it). 1, the cursor behind the data; 0 an unusable cursor
  // (nothing written); -1 the next block did not fit (the cursor behind the
  // blocks before it) or a record's tail does not fit in 32 bits.
  int WriteBinary(CQVByteWriter& cursor) noexcept;
  // Empties the list and reads the form back (records without playlist). A
  // record is created and its entries grown only after its block and all
  // its entries were found present, so a forged count costs nothing. 1, the
  // cursor behind the data; 0 an unusable cursor (list as it was); -1 the
  // data end early or memory ran out (the records completed before stay, no
  // half-built record is kept).
  int ReadBinary(CQVByteReader& cursor) noexcept;
};
