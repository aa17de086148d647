#include "core/records/datasets/QVPresentStartParam.h"

#include <cstring>
#include <new>
#include <string_view>

#include "core/runtime/base/QVMem.h"

namespace {

void PutPlainWord(SQVPresentStartPlain& plain, size_t offset, int32_t value) {
  std::memcpy(plain.further + (offset - offsetof(SQVPresentStartPlain, further)), &value, sizeof(value));
}

// The text of a wide field up to its terminator (the whole field without one).
template <size_t N>
std::u16string_view WideText(const char16_t (&text)[N]) {
  size_t n = 0;
  while (n < N && text[n] != u'\0') ++n;
  return {text, n};
}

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
    ok = element.SetAttributeUtf16(name, WideText(v)) && ok;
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

}  // namespace

SQVPresentStartParam* SQVPresentStartParam::Init(SQVPresentStartParam* record) noexcept {
  record->Plain() = SQVPresentStartPlain{};
  PutPlainWord(record->Plain(), 312, 5);
  PutPlainWord(record->Plain(), 388, -1);
  record->resources.Release();
  QVFreeMem(record->Playlist);
  record->Playlist = nullptr;
  record->next = nullptr;
  record->previous = nullptr;
  return record;
}

void SQVPresentStartParam::Delete(SQVPresentStartParam* record) noexcept { delete record; }

void SQVPresentStartParam::ReleaseOwned() noexcept {
  resources.Release();
  QVFreeMem(Playlist);
  Playlist = nullptr;
}

int SQVPresentStartParam::CopyFrom(const SQVPresentStartParam& other) noexcept {
  if (&other == this) return 1;
  Plain() = other.Plain();
  char* playlist = nullptr;
  if (other.Playlist != nullptr) {
    const size_t n = std::strlen(other.Playlist) + 1;
    playlist = reinterpret_cast<char*>(QVAllocMem(n));
    if (playlist != nullptr) std::memcpy(playlist, other.Playlist, n);
  }
  if ((other.Playlist != nullptr && playlist == nullptr) || resources.CopyFrom(other.resources) != 1) {
    QVFreeMem(playlist);
    SQVPresentStartParam* const n = next;
    SQVPresentStartParam* const p = previous;
    Init(this);
    next = n;
    previous = p;
    return 0;
  }
  QVFreeMem(Playlist);
  Playlist = playlist;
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
    if (p->Playlist != nullptr && p->Playlist[0] != '\0') {
      Node playlist = record.AppendElement("Playlist");
      // The XML layer splits a text holding "]]>" into two sections.
      if (playlist.IsNull() || playlist.AppendCData(p->Playlist).IsNull()) return -1;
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
    list.PushBack(record);
  }
  return 1;
}
