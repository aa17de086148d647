#include "core/records/params/QVPresentStartParam.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "core/records/params/QVCalibSet.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "core/runtime/records/QVContentCacheSettings.h"
#include "platform/text/FixedText.h"
#include "platform/text/Numbers.h"
#include "platform/text/Utf.h"
#include "platform/xml/Document.h"

namespace pt = platform::text;

namespace {

// ---------------------------------------------------------------------------
// Texts in fixed fields

// The text when it fits with its terminator; a longer one leaves the field
// empty.
template <size_t N>
void PutText(char16_t (&field)[N], std::u16string_view text) noexcept {
  std::memset(field, 0, sizeof(field));
  if (text.size() < N) std::memcpy(field, text.data(), text.size() * sizeof(char16_t));
}

template <typename C, size_t N>
void EndText(C (&field)[N]) noexcept {
  field[N - 1] = 0;
}

// Texts of bytes from a file or another party end inside their fields.
void EndTexts(SQVPresentResourceParam& r) noexcept {
  EndText(r.uidStr);
  EndText(r.desc);
}

void EndTexts(SQVPresentStartPlain& p) noexcept {
  EndText(p.Common_Desc);
  EndText(p.strDirectSrcName);
  EndText(p.strDirectSrcFile);
}

// ---------------------------------------------------------------------------
// Resources

// The settings a new resource starts with (see the header).
void ApplyResourceDefaults(SQVPresentResourceParam& r) noexcept {
  if (r.tResource == kQVResourceSource && r.tDevice >= 0 && r.tDevice <= 2) {
    r.fParamAvailable = kQVResParamCrop | kQVResParamContentCache;
    r.fParamSet |= kQVResParamContentCache;
    r.qCntCacheFramesMin = static_cast<uint32_t>(QVGetContentCacheFramesMin());
    r.fCntCacheFrameDelayGet = static_cast<float>(QVGetContentCacheDelayTimeGet());
  } else {
    r.fParamAvailable = 0;
  }
}

// A new last entry holding the new-entry defaults; null when the array
// cannot grow.
SQVPresentResourceParam* AppendEntry(CQVArrayT<SQVPresentResourceParam>& resources) noexcept {
  SQVPresentResourceParam* r = resources.Append();
  if (r != nullptr) *r = SQVPresentResourceParam{};
  return r;
}

int32_t IndexOf(const CQVArrayT<SQVPresentResourceParam>& resources,
                const SQVPresentResourceParam* r) noexcept {
  return static_cast<int32_t>(r - resources.buffer);
}

SQVPresentResourceParam* FindResource(CQVArrayT<SQVPresentResourceParam>& resources, int32_t tResource,
                                      int32_t uid) noexcept {
  for (SQVPresentResourceParam& r : resources) {
    if (r.tResource == tResource && r.uid == uid) return &r;
  }
  return nullptr;
}

const SQVPresentResourceParam* FirstUsedSource(const CQVArrayT<SQVPresentResourceParam>& resources) noexcept {
  for (const SQVPresentResourceParam& r : resources) {
    if (r.bUsed != 0 && r.tResource == kQVResourceSource) return &r;
  }
  return nullptr;
}

// The content-cache values as readers take them: at least two frames, a
// delay that is a number and not negative.
void BoundCacheValues(uint32_t& framesMin, float& delay) noexcept {
  if (framesMin < 2) framesMin = 2;
  if (std::isnan(delay) || delay < 0.0f) delay = 0.0f;
}

// The bytes of each parameter group, where they sit in the resource and in
// the export entry alike.
struct GroupBytes {
  int32_t group;
  size_t offset;
  size_t size;
};
constexpr GroupBytes kGroupBytes[] = {
    {kQVResParamCrop, offsetof(SQVPresentResourceParam, cropLeft), 16},
    {kQVResParamMaxDim, offsetof(SQVPresentResourceParam, bAllowUpscaling), 12},
    {kQVResParamPartialSel, offsetof(SQVPresentResourceParam, fPartialParamSel), 4},
    {kQVResParamVisionRGB, offsetof(SQVPresentResourceParam, slotVRGB_HorPos), 204},
    {kQVResParamContentCache, offsetof(SQVPresentResourceParam, qCntCacheFramesMin), 8},
};
static_assert(offsetof(SQVPresentResourceParam, bAllowUpscaling) + 12 ==
              offsetof(SQVPresentResourceParam, fPartialParamSel));
static_assert(offsetof(SQVPresentResourceParam, slotVRGB_HorPos) + 204 ==
              offsetof(SQVPresentResourceParam, qCntCacheFramesMin));

void CopyGroup(void* to, const void* from, const GroupBytes& g) noexcept {
  std::memcpy(static_cast<uint8_t*>(to) + g.offset, static_cast<const uint8_t*>(from) + g.offset, g.size);
}

// The capture format code of the front end for InDev_tPrefCaptFormat, and
// back; 0 for anything else.
int32_t CaptFormatCode(int32_t format) noexcept {
  for (size_t i = 0; i < std::size(kQVPresentCaptFormats); ++i) {
    if (kQVPresentCaptFormats[i] == format) return static_cast<int32_t>(i + 1);
  }
  return 0;
}

int32_t CaptFormatOfCode(int32_t code) noexcept {
  return code >= 1 && code <= static_cast<int32_t>(std::size(kQVPresentCaptFormats))
             ? kQVPresentCaptFormats[code - 1]
             : 0;
}

bool HasInitBuffer(const SQVUMA_GUICtrlData& ctrl) noexcept {
  return ctrl.initBuffer != nullptr && ctrl.initSize >= sizeof(SQVUMA_PresentStartParam);
}

// ---------------------------------------------------------------------------
// XML writing

using platform::xml::Node;

// Attribute writers that remember a failure, so a long row of attributes
// reads as a list and still reports the first one that could not be set.
struct AttributeRow {
  Node element;
  bool ok = true;

  void I32(std::string_view name, int32_t v) { ok = element.SetAttributeInt32(name, v) && ok; }
  void U32(std::string_view name, uint32_t v) { ok = element.SetAttributeUInt32(name, v) && ok; }
  void U64(std::string_view name, uint64_t v) { ok = element.SetAttributeUInt64(name, v) && ok; }
  void F32(std::string_view name, float v) { ok = element.SetAttributeFloat(name, v) && ok; }
  template <size_t N>
  void Wide(std::string_view name, const char16_t (&v)[N]) {
    ok = element.SetAttributeUtf16(name, pt::TextOf(v)) && ok;
  }
  void Value(std::string_view name, int32_t v) { I32(name, v); }
  void Value(std::string_view name, uint32_t v) { U32(name, v); }
};

bool WriteRecord(const SQVPresentStartParam& p, uint64_t number, Node element) {
  AttributeRow a{element};
  a.U64("no", number);
  a.I32("bUsed", p.bUsed);
  a.I32("uidPipe", p.uidPipe);
  a.I32("InDev_bAlwaysUsePreferedFormat", p.InDev_bAlwaysUsePreferedFormat);
  a.I32("InDev_tPrefCaptFormat", p.InDev_tPrefCaptFormat);
  a.I32("InDev_fExtDevState", p.InDev_fExtDevState);
  a.I32("InOutDev_UseContentCache", p.InOutDev_UseContentCache);
  a.I32("InOutDev_tStereo", p.InOutDev_tStereo);
  a.I32("OutDev_bSwapEyes", p.OutDev_bSwapEyes);
  a.I32("OutDev_bFullScreen3D", p.OutDev_bFullScreen3D);
  a.I32("OutDev_bCompVSync", p.OutDev_bCompVSync);
  a.Wide("Common_Desc", p.Common_Desc);
  a.I32("bStartOutput", p.bStartOutput);
  a.I32("bRestart", p.bRestart);
  a.U32("tmDelay", p.tmDelay);
  return a.ok;
}

bool WriteEntry(const SQVPresentResourceParam& r, uint64_t index, Node element) {
  AttributeRow a{element};
  a.U64("no", index);
  a.I32("bUsed", r.bUsed);
  a.I32("tResource", r.tResource);
  a.I32("tDevice", r.tDevice);
  a.I32("tDevClass", r.tDevClass);
  a.I32("iDevClassEnum", r.iDevClassEnum);
  a.I32("iOrderEnum", r.iOrderEnum);
  a.I32("uid", r.uid);
  a.Wide("uidStr", r.uidStr);
  a.Wide("desc", r.desc);
  a.I32("fParamSet", r.fParamSet);
  a.I32("fParamAvailable", r.fParamAvailable);
  const int32_t groups = r.fParamAvailable & r.fParamSet;
  if ((groups & kQVResParamCrop) != 0) {
    a.U32("cropLeft", r.cropLeft);
    a.U32("cropTop", r.cropTop);
    a.U32("cropRight", r.cropRight);
    a.U32("cropBottom", r.cropBottom);
  }
  if ((groups & kQVResParamMaxDim) != 0) {
    a.U32("dimMaxX", r.dimMaxX);
    a.U32("dimMaxY", r.dimMaxY);
    a.I32("bAllowUpscaling", r.bAllowUpscaling);
  }
  if ((groups & kQVResParamPartialSel) != 0) a.I32("fPartialParamSel", r.fPartialParamSel);
  if ((groups & kQVResParamVisionRGB) != 0) {
#define QV_VISION_RGB_WRITE(name, T) a.Value("VRGB_" #name, r.VRGB_##name);
    QV_VISION_RGB_LIST(QV_VISION_RGB_WRITE)
#undef QV_VISION_RGB_WRITE
    a.I32("VRGB_iChannel", r.VRGB_iChannel);
  }
  if ((groups & kQVResParamContentCache) != 0) {
    a.U32("qCntCacheFramesMin", r.qCntCacheFramesMin);
    a.F32("fCntCacheFrameDelayGet", r.fCntCacheFrameDelayGet);
  }
  return a.ok;
}

// ---------------------------------------------------------------------------
// XML reading

template <typename T>
std::optional<T> ReadValue(Node element, std::string_view name) {
  if constexpr (std::is_same_v<T, int32_t>) {
    return element.AttributeInt32(name);
  } else if constexpr (std::is_same_v<T, uint32_t>) {
    return element.AttributeUInt32(name);
  } else {
    return element.AttributeFloat(name);
  }
}

// A missing attribute, or one whose text does not convert, keeps the field.
template <typename T>
void Read(Node element, std::string_view name, T& field) {
  if (const std::optional<T> v = ReadValue<T>(element, name)) field = *v;
}

template <size_t N>
void ReadText(Node element, std::string_view name, char16_t (&field)[N]) {
  if (const std::optional<std::u16string> v = element.AttributeUtf16(name)) PutText(field, *v);
}

void ReadPlain(Node element, SQVPresentStartPlain& p) {
  Read(element, "bUsed", p.bUsed);
  Read(element, "uidPipe", p.uidPipe);
  Read(element, "InDev_bAlwaysUsePreferedFormat", p.InDev_bAlwaysUsePreferedFormat);
  Read(element, "InDev_tPrefCaptFormat", p.InDev_tPrefCaptFormat);
  Read(element, "InDev_fExtDevState", p.InDev_fExtDevState);
  Read(element, "InOutDev_UseContentCache", p.InOutDev_UseContentCache);
  Read(element, "InOutDev_tStereo", p.InOutDev_tStereo);
  Read(element, "OutDev_bSwapEyes", p.OutDev_bSwapEyes);
  Read(element, "OutDev_bFullScreen3D", p.OutDev_bFullScreen3D);
  Read(element, "OutDev_bCompVSync", p.OutDev_bCompVSync);
  ReadText(element, "Common_Desc", p.Common_Desc);
  Read(element, "bStartOutput", p.bStartOutput);
  Read(element, "bRestart", p.bRestart);
  Read(element, "tmDelay", p.tmDelay);
}

// Capture-card values whose set flag a read marks: all but these four.
bool MarkedOnRead(size_t slotOffset) noexcept {
  return slotOffset != offsetof(SQVPresentResourceParam, slotVRGB_Saturation) &&
         slotOffset != offsetof(SQVPresentResourceParam, slotVRGB_Hue) &&
         slotOffset != offsetof(SQVPresentResourceParam, slotVRGB_VideoStandard) &&
         slotOffset != offsetof(SQVPresentResourceParam, slotVRGB_Equalisation);
}

void ReadEntry(Node element, SQVPresentResourceParam& r) {
  r = SQVPresentResourceParam{};
  Read(element, "bUsed", r.bUsed);
  Read(element, "tResource", r.tResource);
  Read(element, "tDevice", r.tDevice);
  Read(element, "tDevClass", r.tDevClass);
  Read(element, "iDevClassEnum", r.iDevClassEnum);
  Read(element, "iOrderEnum", r.iOrderEnum);
  Read(element, "uid", r.uid);
  ReadText(element, "uidStr", r.uidStr);
  ReadText(element, "desc", r.desc);
  Read(element, "fParamSet", r.fParamSet);
  Read(element, "fParamAvailable", r.fParamAvailable);
  const int32_t groups = r.fParamSet & r.fParamAvailable;
  if ((groups & kQVResParamCrop) != 0) {
    Read(element, "cropLeft", r.cropLeft);
    Read(element, "cropTop", r.cropTop);
    Read(element, "cropRight", r.cropRight);
    Read(element, "cropBottom", r.cropBottom);
  }
  if ((groups & kQVResParamMaxDim) != 0) {
    Read(element, "dimMaxX", r.dimMaxX);
    Read(element, "dimMaxY", r.dimMaxY);
    Read(element, "bAllowUpscaling", r.bAllowUpscaling);
  }
  if ((groups & kQVResParamPartialSel) != 0) Read(element, "fPartialParamSel", r.fPartialParamSel);
  if ((groups & kQVResParamVisionRGB) != 0) {
#define QV_VISION_RGB_READ(name, T)            \
  Read(element, "VRGB_" #name, r.VRGB_##name); \
  if (MarkedOnRead(offsetof(SQVPresentResourceParam, slotVRGB_##name))) r.slotVRGB_##name = 1;
    QV_VISION_RGB_LIST(QV_VISION_RGB_READ)
#undef QV_VISION_RGB_READ
    Read(element, "VRGB_iChannel", r.VRGB_iChannel);
  }
  if ((groups & kQVResParamContentCache) != 0) {
    const std::optional<uint32_t> framesMin = element.AttributeUInt32("qCntCacheFramesMin");
    const std::optional<float> delay = element.AttributeFloat("fCntCacheFrameDelayGet");
    if (framesMin) r.qCntCacheFramesMin = *framesMin;
    if (delay) r.fCntCacheFrameDelayGet = *delay;
    BoundCacheValues(r.qCntCacheFramesMin, r.fCntCacheFrameDelayGet);
    if (!framesMin || !delay) r.fParamSet &= ~kQVResParamContentCache;
  }
}

std::optional<uint64_t> BlockNumber(Node data, std::string_view name) {
  const std::optional<std::string> text = data.Attribute(name);
  return text ? pt::ParseUInt64(*text) : std::nullopt;
}

// Deflate, the stronger of the two block compressions, never expands one
// stored byte into more than this many.
constexpr uint64_t kMaxExpansion = 1032;

// Whether the block that data names can deliver exactly `bytes` bytes,
// judged from the element and the block map alone, so that a count from the
// file allocates nothing before its bytes are known to be there. A stored
// block must be that size; a compressed one must claim that size raw, be
// present in full and be able to expand that far.
bool BlockHoldsExactly(Node data, const SQVXmlBinaryBlockMap& map, const int32_t* version, uint64_t bytes) {
  const std::optional<uint64_t> sizeRaw = BlockNumber(data, "binSizeRaw");
  const std::optional<uint64_t> offset = BlockNumber(data, "binOffset");
  if (!sizeRaw || *sizeRaw != bytes || !offset) return false;
  const std::vector<uint8_t>* block = map.Find(*offset);
  if (block == nullptr) return false;
  int32_t kind = data.HasAttribute("bCompressed") ? data.AttributeInt32("bCompressed").value_or(0) : 0;
  if (kind > 0 && QVUsesOldCompressionNumbering(version)) kind += 2;
  if (kind == 3 || kind == 4) {
    const std::optional<uint64_t> size = BlockNumber(data, "binSize");
    return size && *size != 0 && *size <= block->size() && bytes / kMaxExpansion <= *size;
  }
  return block->size() == bytes;
}

// The entries of a record from its element. -1 when the array cannot grow.
int ReadEntries(Node element, SQVPresentStartParam& p, const SQVXmlBinaryBlockMap& map,
                const int32_t* version) {
  const std::optional<uint32_t> count = element.AttributeUInt32("qResourceParam");
  if (!count || *count == 0) return 1;

  const Node data = element.FirstChildElement("data");
  if (data) {
    const uint64_t bytes = uint64_t{*count} * kQVPresentResourceBytes;
    if (!BlockHoldsExactly(data, map, version, bytes)) return 1;
    if (p.resources.Extend(*count) != 1) return -1;
    uint64_t produced = 0;
    if (QVReadXmlBinaryBlock(&produced, p.resources.buffer, bytes, map, data, version, nullptr) != 1 ||
        produced != bytes) {
      p.resources.Release();
      return 1;
    }
    for (SQVPresentResourceParam& r : p.resources) EndTexts(r);
    return 1;
  }

  // As many entries as there are elements: qResourceParam only says whether
  // there are any.
  uint64_t n = 0;
  for (Node child : element.ChildElements("ResourceParam")) {
    (void)child;
    ++n;
  }
  if (n == 0) return 1;
  if (p.resources.Extend(n) != 1) return -1;
  uint64_t i = 0;
  for (Node child : element.ChildElements("ResourceParam")) ReadEntry(child, p.resources.buffer[i++]);
  return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Record

SQVPresentStartParam* SQVPresentStartParam::Init(SQVPresentStartParam* record) noexcept {
  record->Plain() = SQVPresentStartPlain{};
  record->qPlainSize = kQVPresentStartPlainBytes;
  record->resources.Release();
  record->Playlist = std::u16string();
  record->next = nullptr;
  record->previous = nullptr;
  return record;
}

void SQVPresentStartParam::Delete(SQVPresentStartParam* record) noexcept { delete record; }

void SQVPresentStartParam::ReleaseOwned() noexcept {
  resources.Release();
  Playlist = std::u16string();
}

void SQVPresentStartParam::Reset() noexcept {
  ReleaseOwned();
  Plain() = SQVPresentStartPlain{};
}

int SQVPresentStartParam::CopyFrom(const SQVPresentStartParam* other) noexcept {
  if (other == nullptr) {
    Reset();
    return 1;
  }
  return CopyFrom(*other);
}

int SQVPresentStartParam::CopyFrom(const SQVPresentStartParam& other) noexcept {
  if (&other == this) return 1;
  Plain() = other.Plain();
  bool ok = resources.CopyFrom(other.resources) == 1;
  if (ok) {
    try {
      Playlist = other.Playlist;
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (!ok) {
    Reset();
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Resources

int SQVPresentStartParam::MergeSources(std::span<const SQVPresentSource> sources, bool numberOrder) noexcept {
  for (SQVPresentResourceParam& r : resources) {
    if (r.tResource == kQVResourceSource) r.bUsed = 0;
  }
  int32_t used = 0;
  for (const SQVPresentSource& s : sources) {
    if (s.bUsed == 0) continue;
    int32_t index = -1;
    if (AddSource(&index, s) != 1) return 0;
    if (numberOrder) resources.buffer[index].iOrderEnum = used;
    ++used;
  }
  if (used < 2) {
    InDev_fExtDevState &= ~kQVExtDevStateModeMask;
  } else if ((InDev_fExtDevState & kQVExtDevStateModeMask) == 0) {
    InDev_fExtDevState |= 1;
  }
  return 1;
}

int SQVPresentStartParam::AddSource(int32_t* index, const SQVPresentSource& source) noexcept {
  int32_t unused = -1;
  if (index == nullptr) index = &unused;
  if (SQVPresentResourceParam* r = FindResource(resources, kQVResourceSource, source.uid)) {
    r->bUsed = source.bUsed;
    r->iDevClassEnum = source.iDevClassEnum;
    *index = IndexOf(resources, r);
    return 1;
  }
  SQVPresentResourceParam* r = AppendEntry(resources);
  if (r == nullptr) {
    *index = -1;
    return 0;
  }
  r->tResource = kQVResourceSource;
  r->bUsed = source.bUsed;
  r->tDevice = source.tDevice;
  r->tDevClass = source.tDevClass;
  r->iDevClassEnum = source.iDevClassEnum;
  r->uid = source.uid;
  PutText(r->uidStr, pt::TextOf(source.uidStr));
  PutText(r->desc, pt::TextOf(source.desc));
  ApplyResourceDefaults(*r);
  *index = IndexOf(resources, r);
  return 1;
}

int SQVPresentStartParam::MergeOutputDevices(std::span<const SQVPresentOutputDevice> devices) noexcept {
  for (SQVPresentResourceParam& r : resources) {
    if (r.tResource == kQVResourceOutput) r.bUsed = 0;
  }
  for (const SQVPresentOutputDevice& d : devices) {
    if (d.bUsed == 0) continue;
    if (SQVPresentResourceParam* r = FindResource(resources, kQVResourceOutput, d.desc.resID)) {
      r->bUsed = d.bUsed;
      r->iDevClassEnum = d.iDevClassEnum;
      continue;
    }
    SQVPresentResourceParam* r = AppendEntry(resources);
    if (r == nullptr) return 0;
    r->tResource = kQVResourceOutput;
    r->bUsed = d.bUsed;
    r->tDevice = d.tDevice;
    r->tDevClass = d.desc.tDevClass;
    r->iDevClassEnum = d.iDevClassEnum;
    r->uid = d.desc.resID;
    PutText(r->uidStr, pt::TextOf(d.desc.uidStr));
    PutText(r->desc, pt::TextOf(d.desc.descStr));
    ApplyResourceDefaults(*r);
  }
  return 1;
}

int SQVPresentStartParam::AddCalibSetResource(int32_t* index, const SQVCalibSetEntry* entry) noexcept {
  int32_t unused = -1;
  if (index == nullptr) index = &unused;
  *index = -1;
  if (entry == nullptr) return 0;
  const uint32_t ext = static_cast<uint32_t>(entry->MethDesc.fExtCalib);
  int32_t kind = kQVCalibKindSingle;
  int32_t number = entry->PrjInfo.resID;
  // A super compound may carry the compound bit too; the super bit decides,
  // as for the entry's own compound ids.
  if ((ext & kQVExtCalibSuperCompound) != 0) {
    kind = kQVCalibKindSuper;
    number = entry->superCompoundID;
  } else if ((ext & kQVExtCalibDisplayCompound) != 0) {
    kind = kQVCalibKindCompound;
    number = entry->compoundID;
  }
  if (number < 0) return 0;
  if (SQVPresentResourceParam* r = FindResource(resources, kQVResourceOutput, number)) {
    *index = IndexOf(resources, r);
    return 1;
  }
  SQVPresentResourceParam* r = AppendEntry(resources);
  if (r == nullptr) return 0;
  r->tResource = kQVResourceOutput;
  r->tDevice = kind;
  r->uid = number;
  if (kind == kQVCalibKindSingle) {
    r->tDevClass = entry->PrjInfo.tDevClass;
    r->iDevClassEnum = entry->PrjInfo.iSysEnum;
    PutText(r->uidStr, pt::TextOf(entry->PrjInfo.uidStr));
    PutText(r->desc, pt::TextOf(entry->PrjInfo.descStr));
  }
  ApplyResourceDefaults(*r);
  *index = IndexOf(resources, r);
  return 1;
}

int SQVPresentStartParamList::RemapCompoundIds(int32_t offset, CQVIdMap& idMap) noexcept {
  for (SQVPresentStartParam* p = list.first; p != nullptr; p = p->next) {
    for (SQVPresentResourceParam& r : p->resources) {
      if ((r.tDevice != kQVCalibKindCompound && r.tDevice != kQVCalibKindSuper) || r.uid < 0) continue;
      if (QVRemapId(&r.uid, offset, idMap) != 1) return 0;
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Control data

int SQVPresentStartParam::ExportCtrlData(SQVUMA_GUICtrlData* ctrl) const noexcept {
  if (ctrl == nullptr) return 0;
  if (ctrl->type != kQVGUICtrlPresentStartParam) return -1;
  if (!HasInitBuffer(*ctrl)) return 0;

  const bool cacheOn = InOutDev_UseContentCache != 0;
  const SQVPresentResourceParam* firstSource = FirstUsedSource(resources);
  // With the content cache off only the first used content source plays.
  auto exported = [&](const SQVPresentResourceParam& r) {
    return r.bUsed != 0 && (r.tResource != kQVResourceSource || cacheOn || &r == firstSource);
  };
  int32_t i = 0;
  int32_t n = 0;
  for (const SQVPresentResourceParam& r : resources) {
    if (!exported(r)) continue;
    ++i;
    if (r.tResource == kQVResourceSource) ++n;
  }

  QVDestroyWorkBuffer(ctrl);
  if (i > 0) {
    if (QVCreateWorkBuffer(ctrl, uint64_t{static_cast<uint32_t>(i)} * kQVPresentResourceBytes, nullptr) !=
        1) {
      return -1;
    }
    std::memset(ctrl->workBuffer, 0, ctrl->workSize);
    auto* out = reinterpret_cast<SQVUMA_PresentResourceParam*>(ctrl->workBuffer);
    for (const SQVPresentResourceParam& r : resources) {
      if (!exported(r)) continue;
      SQVUMA_PresentResourceParam e{};
      e.tResource = r.tResource;
      e.tDevice = r.tDevice;
      e.tDevClass = r.tDevClass;
      e.uid = r.uid;
      std::memcpy(e.uidStr, r.uidStr, sizeof(e.uidStr));
      e.iDevClassEnum = r.iDevClassEnum;
      e.iOrderEnum = r.iOrderEnum;
      std::memcpy(e.desc, r.desc, sizeof(e.desc));
      EndText(e.uidStr);
      EndText(e.desc);
      e.fParamSet = r.fParamSet;
      e.fParamAvailable = r.fParamAvailable;
      if (!cacheOn) e.fParamAvailable &= ~(kQVResParamCrop | kQVResParamOrder | kQVResParamContentCache);
      const int32_t groups = r.fParamSet & r.fParamAvailable;
      for (const GroupBytes& g : kGroupBytes) {
        if ((groups & g.group) != 0) CopyGroup(&e, &r, g);
      }
      std::memcpy(out++, &e, sizeof(e));
    }
  }

  SQVUMA_PresentStartParam h{};
  h.multiSourceMode = {n > 1 ? 1 : 0, 0, InDev_fExtDevState & kQVExtDevStateModeMask};
  const int32_t captureCard =
      firstSource != nullptr && exported(*firstSource) && firstSource->tDevice == kQVSourceDeviceCaptureCard
          ? 1
          : 0;
  h.alwaysUsePreferedFormat = {captureCard, 0, InDev_bAlwaysUsePreferedFormat};
  h.captFormatCode = {captureCard, 0, CaptFormatCode(InDev_tPrefCaptFormat)};
  h.useContentCache = {1, 0, InOutDev_UseContentCache};
  h.stereo = {1, 0, InOutDev_tStereo};
  h.swapEyes = {1, 0, OutDev_bSwapEyes};
  h.fullScreen3D = {1, 0, OutDev_bFullScreen3D};
  h.compVSync = {1, 0, OutDev_bCompVSync};
  h.bDescAvailable = 1;
  std::memcpy(h.Common_Desc, Common_Desc, sizeof(h.Common_Desc));
  EndText(h.Common_Desc);
  h.qSources = n;
  h.qResources = i;
  std::memset(ctrl->initBuffer, 0, ctrl->initSize);
  std::memcpy(ctrl->initBuffer, &h, sizeof(h));
  return 1;
}

int SQVPresentStartParam::ImportCtrlData(int32_t* refresh, SQVUMA_GUICtrlData* ctrl) noexcept {
  int32_t unused = 0;
  if (refresh == nullptr) refresh = &unused;
  *refresh = 0;
  if (ctrl == nullptr) return 0;
  if (ctrl->type != kQVGUICtrlPresentStartParam) return -1;
  if (!HasInitBuffer(*ctrl)) return 0;

  SQVUMA_PresentStartParam h;
  std::memcpy(&h, ctrl->initBuffer, sizeof(h));

  const SQVPresentResourceParam* firstSource = FirstUsedSource(resources);
  if (firstSource != nullptr && firstSource->tDevice == kQVSourceDeviceCaptureCard) {
    if (h.captFormatCode.bChanged != 0) {
      InDev_tPrefCaptFormat = CaptFormatOfCode(h.captFormatCode.value);
      h.captFormatCode.bChanged = 0;
    }
    if (h.alwaysUsePreferedFormat.bChanged != 0) {
      InDev_bAlwaysUsePreferedFormat = h.alwaysUsePreferedFormat.value != 0 ? 1 : 0;
      h.alwaysUsePreferedFormat.bChanged = 0;
    }
  }
  if (h.multiSourceMode.bChanged != 0) {
    InDev_fExtDevState =
        (InDev_fExtDevState & ~kQVExtDevStateModeMask) | (h.multiSourceMode.value & kQVExtDevStateModeMask);
    h.multiSourceMode.bChanged = 0;
  }
  struct Switch {
    SQVUMA_CtrlTriple& triple;
    int32_t& field;
  };
  for (Switch s : {Switch{h.useContentCache, InOutDev_UseContentCache}, Switch{h.swapEyes, OutDev_bSwapEyes},
                   Switch{h.fullScreen3D, OutDev_bFullScreen3D}, Switch{h.compVSync, OutDev_bCompVSync}}) {
    if (s.triple.bChanged == 0) continue;
    s.field = s.triple.value != 0 ? 1 : 0;
    s.triple.bChanged = 0;
  }
  if (h.stereo.bChanged != 0) {
    InOutDev_tStereo = h.stereo.value >= 0 && h.stereo.value <= 3 ? h.stereo.value : 0;
    h.stereo.bChanged = 0;
  }

  // The entries the work buffer actually holds, whatever the count says.
  uint64_t entries = 0;
  if (ctrl->workBuffer != nullptr && h.qResources > 0) {
    entries =
        std::min<uint64_t>(static_cast<uint64_t>(h.qResources), ctrl->workSize / kQVPresentResourceBytes);
  }
  for (uint64_t k = 0; k < entries; ++k) {
    uint8_t* const slot = ctrl->workBuffer + k * kQVPresentResourceBytes;
    SQVUMA_PresentResourceParam e;
    std::memcpy(&e, slot, sizeof(e));
    if (e.fChanged == 0) continue;
    SQVPresentResourceParam* r = FindResource(resources, e.tResource, e.uid);
    if (r == nullptr) {
      *refresh = 1;
    } else {
      for (const GroupBytes& g : kGroupBytes) {
        // Capture-card values are the capture agent's to set.
        if (g.group == kQVResParamVisionRGB || (e.fChanged & g.group) == 0) continue;
        CopyGroup(r, &e, g);
        if ((r->fParamAvailable & g.group) != 0) r->fParamSet |= g.group;
      }
      if ((e.fChanged & kQVResParamContentCache) != 0) {
        BoundCacheValues(r->qCntCacheFramesMin, r->fCntCacheFrameDelayGet);
      }
      if ((e.fChanged & kQVResParamOrder) != 0) {
        *refresh = 1;
        for (SQVPresentResourceParam& other : resources) {
          if (&other != r && other.bUsed != 0 && other.tResource == r->tResource &&
              other.iOrderEnum == e.iOrderEnum) {
            other.iOrderEnum = r->iOrderEnum;
            break;
          }
        }
        r->iOrderEnum = e.iOrderEnum;
      }
    }
    e.fChanged = 0;
    std::memcpy(slot + offsetof(SQVUMA_PresentResourceParam, fChanged), &e.fChanged, sizeof(e.fChanged));
  }
  std::memcpy(ctrl->initBuffer, &h, sizeof(h));
  return 1;
}

// ---------------------------------------------------------------------------
// Reading

int SQVPresentStartParamList::ReadXml(const platform::xml::Document& document,
                                      const SQVXmlBinaryBlockMap& map, const int32_t* fileVersion) {
  DeleteList();
  qReserved = 0;
  std::vector<Node> elements = document.AsNode().SelectNodes("/qelvar/nuvexa/PresentStartParam");
  // Files of earlier writers spell the root with capitals.
  if (elements.empty()) elements = document.AsNode().SelectNodes("/Qelvar/Nuvexa/PresentStartParam");
  for (Node element : elements) {
    auto record = std::make_unique<SQVPresentStartParam>();
    ReadPlain(element, record->Plain());
    if (const Node playlist = element.FirstChildElement("Playlist")) {
      record->Playlist = pt::Utf8ToUtf16(playlist.Text());
    }
    if (ReadEntries(element, *record, map, fileVersion) != 1) return -1;
    list.PushBack(record.release());
  }
  return 1;
}

int SQVPresentStartParamList::ReadFile(std::FILE* file) noexcept {
  if (file == nullptr) return 0;
  DeleteList();
  qReserved = 0;
  auto readInt = [file](int32_t& v) { return std::fread(&v, sizeof(v), 1, file) == 1; };
  int32_t records = 0;
  if (!readInt(records) || records < 0) return -1;
  // Entries grow in steps as their bytes arrive, so a count the file does
  // not back costs at most one step.
  constexpr uint64_t kStep = 64;
  for (int32_t i = 0; i < records; ++i) {
    auto* record = new (std::nothrow) SQVPresentStartParam;
    if (record == nullptr) return -1;
    int32_t entries = 0;
    bool ok = std::fread(&record->Plain(), kQVPresentStartPlainBytes, 1, file) == 1 && readInt(entries) &&
              entries >= 0;
    for (uint64_t done = 0; ok && done < static_cast<uint64_t>(entries);) {
      const uint64_t step = std::min<uint64_t>(kStep, static_cast<uint64_t>(entries) - done);
      ok = record->resources.Extend(step) == 1 &&
           std::fread(record->resources.buffer + done, kQVPresentResourceBytes, step, file) == step;
      done += step;
    }
    if (!ok) {
      SQVPresentStartParam::Delete(record);
      return -1;
    }
    EndTexts(record->Plain());
    for (SQVPresentResourceParam& r : record->resources) EndTexts(r);
    list.PushBack(record);
  }
  return 1;
}

// ---------------------------------------------------------------------------
// XML

int SQVPresentStartParamList::WriteXml(Node element) const {
  if (element.IsNull()) return 0;
  uint64_t number = 0;
  for (const SQVPresentStartParam* p = list.first; p != nullptr; p = p->next, ++number) {
    Node record = element.AppendElement("PresentStartParam");
    if (record.IsNull() || !WriteRecord(*p, number, record)) return -1;
    if (!p->Playlist.empty()) {
      Node playlist = record.AppendElement("Playlist");
      // The XML layer splits a text holding "]]>" into two sections.
      if (playlist.IsNull() || playlist.AppendCData(pt::Utf16ToUtf8(p->Playlist)).IsNull()) return -1;
    }
    if (!record.SetAttributeUInt64("qResourceParam", p->resources.count)) return -1;
    for (uint64_t i = 0; i < p->resources.count; ++i) {
      Node entry = record.AppendElement("ResourceParam");
      if (entry.IsNull() || !WriteEntry(p->resources.buffer[i], i, entry)) return -1;
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Binary form

uint64_t SQVPresentStartParamList::BinarySize() const noexcept {
  uint64_t size = 4;
  for (const SQVPresentStartParam* p = list.first; p != nullptr; p = p->next) {
    if (p->bUsed != 0) size += kQVPresentStartBlockBytes + kQVPresentResourceBytes * p->resources.count;
  }
  return size;
}

int SQVPresentStartParamList::WriteBinary(CQVByteWriter& cursor) noexcept {
  if (!cursor.IsUsable()) return 0;
  uint32_t used = 0;
  for (SQVPresentStartParam* p = list.first; p != nullptr; p = p->next) {
    if (p->bUsed == 0) continue;
    const uint64_t tail = 4 + kQVPresentResourceBytes * p->resources.count;
    if (tail > UINT32_MAX) return -1;
    p->qTailBytes = static_cast<uint32_t>(tail);
    ++used;
  }
  if (cursor.WriteU32(used) != 1) return -1;
  for (const SQVPresentStartParam* p = list.first; p != nullptr; p = p->next) {
    if (p->bUsed == 0) continue;
    if (cursor.Write(&p->Plain(), kQVPresentStartPlainBytes) != 1) return -1;
    if (cursor.WriteU32(static_cast<uint32_t>(p->resources.count)) != 1) return -1;
    if (cursor.Write(p->resources.buffer, kQVPresentResourceBytes * p->resources.count) != 1) return -1;
  }
  return 1;
}

int SQVPresentStartParamList::ReadBinary(CQVByteReader& cursor) noexcept {
  if (!cursor.IsUsable()) return 0;
  DeleteList();
  qReserved = 0;
  uint32_t records = 0;
  if (cursor.ReadU32(records) != 1) return -1;
  // Every record needs its block, so the loop ends with the data whatever
  // the count says; nothing is allocated for a record whose block and
  // entries are not all present.
  for (uint32_t i = 0; i < records; ++i) {
    const uint64_t left = cursor.Remaining();
    if (left < kQVPresentStartBlockBytes) return -1;
    uint32_t entries = 0;
    std::memcpy(&entries, cursor.Cursor() + kQVPresentStartPlainBytes, sizeof(entries));
    const uint64_t entryBytes = uint64_t{entries} * kQVPresentResourceBytes;
    if (entryBytes > left - kQVPresentStartBlockBytes) return -1;

    auto* record = new (std::nothrow) SQVPresentStartParam;
    if (record == nullptr) return -1;
    if (entries != 0 && record->resources.SetCount(entries) != 1) {
      SQVPresentStartParam::Delete(record);
      return -1;
    }
    cursor.Read(&record->Plain(), kQVPresentStartPlainBytes);
    cursor.Skip(4);
    cursor.Read(record->resources.buffer, entryBytes);
    // The bytes come from another agent or core: their texts must end
    // inside their fields before anyone reads them as strings.
    EndTexts(record->Plain());
    for (SQVPresentResourceParam& r : record->resources) EndTexts(r);
    list.PushBack(record);
  }
  return 1;
}
