#pragma once
// The presentation start parameters: how the presenter starts each of its
// pipes (sources and outputs, input, stereo and output options, a playlist,
// and per resource crop, size-limit, capture-card and content-cache
// settings). A list of records, each with a 664-byte plain part (also the
// record block of the binary forms), resource entries of 1056 bytes and an
// optional playlist text. The idle scheduler's start-parameter data set keys
// them by the agent id in the second word.
//
// The list leaves the record layer in these forms:
//   - XML: one PresentStartParam element per record, appended under the
//     setup file's /qelvar/nuvexa element (WriteXml, ReadXml);
//   - binary: the used records and their entries as a flat little-endian
//     image, in request buffers and on the command link between cores
//     (WriteBinary / ReadBinary). Its size is
//     4 + sum over the used records of (668 + 1056 * entries);
//   - the binary setup file: the same image, read from an open file
//     (ReadFile);
//   - control data of type 23 to and from the front end (ExportCtrlData,
//     ImportCtrlData on one record).
//
// Nothing here locks: the holder of a record or list guards it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <type_traits>

#include "core/records/params/QVDeviceDesc.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVByteCursor.h"
#include "core/runtime/base/QVList.h"
#include "core/runtime/records/QVIdMap.h"
#include "platform/xml/Node.h"

struct SQVCalibSetEntry;
struct SQVUMA_GUICtrlData;
class SQVXmlBinaryBlockMap;
namespace platform::xml {
class Document;
}

inline constexpr size_t kQVPresentStartPlainBytes = 664;
inline constexpr size_t kQVPresentResourceBytes = 1056;
// A record block and its entry count in the binary form.
inline constexpr uint64_t kQVPresentStartBlockBytes = kQVPresentStartPlainBytes + 4;

// Groups of optional settings of a resource entry (fParamSet: what the entry
// sets, fParamAvailable: what the input offers).
inline constexpr int32_t kQVResParamCrop = 0x01;
inline constexpr int32_t kQVResParamPartialSel = 0x02;
inline constexpr int32_t kQVResParamVisionRGB = 0x04;
// Order: only in requests of the front end.
inline constexpr int32_t kQVResParamOrder = 0x08;
inline constexpr int32_t kQVResParamMaxDim = 0x10;
inline constexpr int32_t kQVResParamContentCache = 0x20;

// Kinds of resource (tResource).
inline constexpr int32_t kQVResourceSource = 0;
inline constexpr int32_t kQVResourceOutput = 1;
inline constexpr int32_t kQVResourceNone = 4;
// The device kind of a capture-card input (tDevice of a content source).
inline constexpr int32_t kQVSourceDeviceCaptureCard = 2;
// Bits 0-3 of InDev_fExtDevState: the multi-source mode.
inline constexpr int32_t kQVExtDevStateModeMask = 0xF;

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

// One resource of a presentation (a content source or an output) with its
// optional settings; its memory image is its binary form. A default-made
// entry holds the new-entry defaults.
struct SQVPresentResourceParam {
  int32_t bUsed = 0;
  // kQVResourceSource, kQVResourceOutput; kQVResourceNone in a new entry.
  int32_t tResource = kQVResourceNone;
  // The kind of device; for calibration sets 0, 3 or 4 (kQVCalibKind*).
  int32_t tDevice = 5;
  int32_t tDevClass = 0;
  int32_t iDevClassEnum = -1;
  // Order among the resources of the same tResource.
  int32_t iOrderEnum = 0;
  // Display index, compound number or device id.
  int32_t uid = -1;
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
// record block of the binary forms.
struct SQVPresentStartPlain {
  int32_t bUsed = 0;
  // The pipe's agent id.
  int32_t uidPipe = -1;
  int32_t InDev_bAlwaysUsePreferedFormat = 0;
  int32_t InDev_tPrefCaptFormat = 0;
  // Bits 0-3: the multi-source mode.
  int32_t InDev_fExtDevState = 0;
  int32_t InOutDev_UseContentCache = 0;
  // 0 ... 3.
  int32_t InOutDev_tStereo = 0;
  int32_t OutDev_bSwapEyes = 0;
  int32_t OutDev_bFullScreen3D = 0;
  int32_t OutDev_bCompVSync = 0;
  char16_t Common_Desc[128] = {};
  int32_t bStartOutput = 0;
  int32_t bRestart = 0;
  // Milliseconds.
  uint32_t tmDelay = 0;
  // A file source set by the inter-process interface; never in XML.
  int32_t bDirectSrc = 0;
  // 3 for a file.
  int32_t tDirectSrc = 5;
  char strDirectSrcName[72] = {};
  int32_t iDirectSrc = -1;
  char strDirectSrcFile[260] = {};
  // 0x100 keeps the file name with its path.
  int32_t fDirectSrcFile = 0;
  // Bytes that follow the plain part in the binary form (the entry count and
  // the entries); set by WriteBinary, taken over by the readers.
  uint32_t qTailBytes = 0;
  uint8_t reserved[4] = {};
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
static_assert(offsetof(SQVPresentStartPlain, bDirectSrc) == 308);
static_assert(offsetof(SQVPresentStartPlain, tDirectSrc) == 312);
static_assert(offsetof(SQVPresentStartPlain, strDirectSrcName) == 316);
static_assert(offsetof(SQVPresentStartPlain, iDirectSrc) == 388);
static_assert(offsetof(SQVPresentStartPlain, strDirectSrcFile) == 392);
static_assert(offsetof(SQVPresentStartPlain, fDirectSrcFile) == 652);
static_assert(offsetof(SQVPresentStartPlain, qTailBytes) == 656);
static_assert(offsetof(SQVPresentStartPlain, reserved) == 660);

// A content source of the presenter as the merge sees it.
struct SQVPresentSource {
  int32_t tDevice = 5;
  int32_t tDevClass = 0;
  int32_t iDevClassEnum = -1;
  int32_t bUsed = 0;
  int32_t uid = -1;
  char16_t uidStr[260] = {};
  char16_t desc[128] = {};
};

// An output of the presenter as the merge sees it.
struct SQVPresentOutputDevice {
  int32_t tDevice = 5;
  int32_t iDevClassEnum = -1;
  SQVDeviceDesc desc;
  int32_t bUsed = 0;
};

// Control data of type 23. The init buffer: an (available, changed, value)
// triple per option, the description, and the counts of exported content
// sources and resources. The work buffer: one export entry per resource.
struct SQVUMA_CtrlTriple {
  int32_t bAvailable;
  int32_t bChanged;
  int32_t value;
};

// Capture format codes of the front end (1 ... 5) for InDev_tPrefCaptFormat.
inline constexpr int32_t kQVPresentCaptFormats[] = {10, 11, 2, 17, 13};

struct SQVUMA_PresentStartParam {
  SQVUMA_CtrlTriple multiSourceMode;
  SQVUMA_CtrlTriple alwaysUsePreferedFormat;
  SQVUMA_CtrlTriple captFormatCode;
  SQVUMA_CtrlTriple useContentCache;
  SQVUMA_CtrlTriple stereo;
  SQVUMA_CtrlTriple swapEyes;
  SQVUMA_CtrlTriple fullScreen3D;
  SQVUMA_CtrlTriple compVSync;
  int32_t bDescAvailable;
  char16_t Common_Desc[128];
  // Exported content sources, then all exported resources.
  int32_t qSources;
  int32_t qResources;
};
static_assert(std::is_trivially_copyable_v<SQVUMA_PresentStartParam>);
static_assert(sizeof(SQVUMA_PresentStartParam) == 364);
static_assert(offsetof(SQVUMA_PresentStartParam, compVSync) == 84);
static_assert(offsetof(SQVUMA_PresentStartParam, bDescAvailable) == 96);
static_assert(offsetof(SQVUMA_PresentStartParam, Common_Desc) == 100);
static_assert(offsetof(SQVUMA_PresentStartParam, qSources) == 356);
static_assert(offsetof(SQVUMA_PresentStartParam, qResources) == 360);

struct SQVUMA_PresentResourceParam {
  int32_t tResource;
  int32_t tDevice;
  int32_t tDevClass;
  int32_t uid;
  char16_t uidStr[260];
  int32_t iDevClassEnum;
  int32_t iOrderEnum;
  char16_t desc[128];
  int32_t fParamSet;
  int32_t fParamAvailable;
  // Groups (kQVResParam*) the front end changed; 0 on export.
  int32_t fChanged;
  // The group values in the resource's layout, cropLeft to
  // fCntCacheFrameDelayGet.
  uint32_t cropLeft;
  uint32_t cropTop;
  uint32_t cropRight;
  uint32_t cropBottom;
  int32_t bAllowUpscaling;
  uint32_t dimMaxX;
  uint32_t dimMaxY;
  int32_t fPartialParamSel;
#define QV_VISION_RGB_FIELD(name, T) \
  uint32_t slotVRGB_##name;          \
  T VRGB_##name;
  QV_VISION_RGB_LIST(QV_VISION_RGB_FIELD)
#undef QV_VISION_RGB_FIELD
  int32_t VRGB_iChannel;
  uint32_t qCntCacheFramesMin;
  float fCntCacheFrameDelayGet;
};
static_assert(std::is_trivially_copyable_v<SQVUMA_PresentResourceParam>);
static_assert(sizeof(SQVUMA_PresentResourceParam) == kQVPresentResourceBytes);
static_assert(offsetof(SQVUMA_PresentResourceParam, uidStr) == 16);
static_assert(offsetof(SQVUMA_PresentResourceParam, iDevClassEnum) == 536);
static_assert(offsetof(SQVUMA_PresentResourceParam, desc) == 544);
static_assert(offsetof(SQVUMA_PresentResourceParam, fParamSet) == 800);
static_assert(offsetof(SQVUMA_PresentResourceParam, fChanged) == 808);
// The values sit where they sit in the resource.
static_assert(offsetof(SQVUMA_PresentResourceParam, cropLeft) == offsetof(SQVPresentResourceParam, cropLeft));
static_assert(offsetof(SQVUMA_PresentResourceParam, VRGB_OutputHeight) ==
              offsetof(SQVPresentResourceParam, VRGB_OutputHeight));
static_assert(offsetof(SQVUMA_PresentResourceParam, fCntCacheFrameDelayGet) ==
              offsetof(SQVPresentResourceParam, fCntCacheFrameDelayGet));

struct SQVPresentStartParam : SQVPresentStartPlain {
  uint64_t qPlainSize = kQVPresentStartPlainBytes;
  CQVArrayT<SQVPresentResourceParam> resources;
  // The playlist text; empty when there is none.
  std::u16string Playlist;
  SQVPresentStartParam* next = nullptr;
  SQVPresentStartParam* previous = nullptr;

  SQVPresentStartParam() noexcept { Init(this); }
  ~SQVPresentStartParam() { ReleaseOwned(); }
  SQVPresentStartParam(const SQVPresentStartParam&) = delete;
  SQVPresentStartParam& operator=(const SQVPresentStartParam&) = delete;

  // The defaults: plain part as declared (uidPipe -1, tDirectSrc 5,
  // iDirectSrc -1, the rest zero), no entries, no playlist, no links.
  // Returns the record.
  static SQVPresentStartParam* Init(SQVPresentStartParam* record) noexcept;
  // Frees entries and playlist and deletes the record; null is ignored.
  static void Delete(SQVPresentStartParam* record) noexcept;

  SQVPresentStartPlain& Plain() noexcept { return *this; }
  const SQVPresentStartPlain& Plain() const noexcept { return *this; }

  // Frees entries and playlist and restores the plain defaults; links stay.
  void Reset() noexcept;
  // Plain part, entries and playlist of other (links kept). 1, or 0 when
  // memory ran out (this record is then back at its defaults).
  int CopyFrom(const SQVPresentStartParam& other) noexcept;
  // CopyFrom; a null source resets the record (1).
  int CopyFrom(const SQVPresentStartParam* other) noexcept;
  void ReleaseOwned() noexcept;

  // Resources. Every new entry gets the resource defaults: a content source
  // of device kind 0, 1 or 2 offers crop and content cache (0x21) and sets
  // the content cache, with the settings in force
  // (QVGetContentCacheFramesMin, QVGetContentCacheDelayTimeGet); every other
  // entry offers nothing.
  //
  // Marks the used sources, in order, through AddSource; with numberOrder
  // their iOrderEnum becomes 0, 1, 2 ... . Unused sources only lose their
  // mark. Fewer than two used sources clear the multi-source mode; two or
  // more set it to 1 when it is 0. 1; 0 when an entry could not be made.
  int MergeSources(std::span<const SQVPresentSource> sources, bool numberOrder) noexcept;
  // The content-source entry with the source's uid takes its used flag and
  // class index; else a new one is appended. 1 with its index; 0 with -1
  // when the array cannot grow.
  int AddSource(int32_t* index, const SQVPresentSource& source) noexcept;
  // As MergeSources for outputs (keyed by the description's resID); devices
  // with a used value of 0 are skipped. 1; 0 when an entry could not be made.
  int MergeOutputDevices(std::span<const SQVPresentOutputDevice> devices) noexcept;
  // An output entry for a calibration set: kind 3 with compoundID for a
  // display compound, 4 with superCompoundID for a super compound, else 0
  // with PrjInfo.resID (a single display also gives its class, class index,
  // identifier and description). An output with that uid already there is
  // the result (its kind not compared). 1 with the index; 0 with -1 for a
  // negative number, a null entry or when the array cannot grow.
  int AddCalibSetResource(int32_t* index, const SQVCalibSetEntry* entry) noexcept;

  // Control data of type 23. Export: the used resources (with the content
  // cache off only the first used content source) as export entries in the
  // work buffer, the options in the init buffer; all change flags 0. 1; 0
  // without an init buffer of the type's size; -1 for another type or when
  // the work buffer cannot be had.
  int ExportCtrlData(SQVUMA_GUICtrlData* ctrl) const noexcept;
  // Import: takes over the changed options and, per export entry with change
  // flags, the changed groups of the resource with the same tResource and
  // uid (capture-card values are never taken); an order change swaps
  // iOrderEnum with the used resource holding the requested number. Change
  // flags consumed are cleared in the control data. *refresh becomes 1 when
  // the front end must fetch the parameters again (a resource not found, an
  // order change). Export entries are read only as far as the work buffer
  // holds them. 1; 0 without an init buffer of the type's size; -1 for
  // another type.
  int ImportCtrlData(int32_t* refresh, SQVUMA_GUICtrlData* ctrl) noexcept;
};

struct SQVPresentStartParamList {
  uint64_t qReserved = 0;
  CQVListT<SQVPresentStartParam> list;

  // Deletes every record.
  void DeleteList() noexcept { list.Clear(); }
  void Release() noexcept { DeleteList(); }
  SQVPresentStartParam* FindByAgent(int32_t agentId) const noexcept {
    for (SQVPresentStartParam* p = list.first; p != nullptr; p = p->next) {
      if (p->uidPipe == agentId) return p;
    }
    return nullptr;
  }

  // Gives the uid of every display-compound and super-compound entry (kind 3
  // or 4, uid not negative) its new id through the id map of one save
  // (QVRemapId): the same old id gets the same new id everywhere. 1; 0 for
  // offset 0 with such an entry, or when the map cannot grow (the ids changed
  // so far kept).
  int RemapCompoundIds(int32_t offset, CQVIdMap& idMap) noexcept;

  // Appends one PresentStartParam element per record (used or not) under
  // element, each with a Playlist child holding the playlist as CDATA when
  // there is one, and one ResourceParam child per entry; an entry's optional
  // groups are written only when both fParamSet and fParamAvailable have
  // their bit. 1 written (an empty list too); 0 a null handle; -1 an element
  // or attribute could not be made (a float without a text, such as NaN,
  // included; the elements made before stay).
  int WriteXml(platform::xml::Node element) const;
  // Empties the list and reads the PresentStartParam elements under
  // /qelvar/nuvexa (failing that /Qelvar/Nuvexa). Entries come from the
  // ResourceParam children (as many as there are, whatever qResourceParam
  // says) or from a data block that holds exactly qResourceParam entries
  // (map and fileVersion as QVReadXmlBinaryBlock takes them); otherwise the
  // record has none. Attributes missing or not converting keep their
  // defaults; texts too long for their fields stay empty. 1; -1 when an
  // entry array cannot grow (the records read before stay).
  int ReadXml(const platform::xml::Document& document, const SQVXmlBinaryBlockMap& map,
              const int32_t* fileVersion);

  // Bytes of the binary form.
  uint64_t BinarySize() const noexcept;
  // The used records: the count, then per record its plain part, its entry
  // count and its entries. Sets qTailBytes of every used record first (the
  // receivers read it). 1, the cursor behind the data; 0 an unusable cursor
  // (nothing written); -1 the next block did not fit (the cursor behind the
  // blocks before it) or a record's tail does not fit in 32 bits.
  int WriteBinary(CQVByteWriter& cursor) noexcept;
  // Empties the list and reads the form back (records without playlist);
  // texts end inside their fields (the last character of each is made the
  // end mark), as ReadFile does. A record is created and its entries grown only after its block and all
  // its entries were found present, so a forged count costs nothing. 1, the
  // cursor behind the data; 0 an unusable cursor (list as it was); -1 the
  // data end early or memory ran out (the records completed before stay, no
  // half-built record is kept).
  int ReadBinary(CQVByteReader& cursor) noexcept;
  // Empties the list and reads the binary setup file's form from the file's
  // position: int32 record count, per record the plain part, int32 entry
  // count and the entries. Entries grow only as their bytes arrive; texts
  // end inside their fields. 1; 0 for a null file; -1 when the file ends
  // early, a count is negative or memory runs out (the records completed
  // before stay, the one being read is deleted).
  int ReadFile(std::FILE* file) noexcept;
};
