#include "core/records/datasets/QVDS_DisplayOutput.h"

#include <cstring>
#include <tuple>
#include <type_traits>

#include "core/records/datasets/QVImgBufferRequests.h"

namespace {

// The flag word and the third int32 of a content: flags meant for the
// display agent's renderer.
void ZeroRendererFlags(SQVDisplayContent& c) noexcept {
  c.fState = 0;
  c.reserved = 0;
}

// A reader other than the owner takes a content's address to change it in
// place, and the data set zeroes the content's renderer flags for it at
// once. Both are writes, so while the data set is open they need the
// reader's exclusive hold: under a shared hold they would race with every
// other holder reading the content in place. Refused (0) otherwise.
bool MayUseInPlace(const CQVDataSet& ds, const CQVAgent* reader) noexcept {
  return ds.LifeState() != 2 || ds.exclusiveHolder.load(std::memory_order_acquire) == reader;
}

// The content's image into the pointer slot when the content holds an image
// of its own (kind 1); else null and -1.
int ContentImage(SQVDisplayContent& c, void* slot) noexcept {
  auto* out = static_cast<void**>(slot);
  if (c.tKind != kQVContentOwnImage) {
    *out = nullptr;
    return -1;
  }
  *out = &c.image;
  return 1;
}

// A copy of the content for a reader; other readers get the renderer's flags
// zeroed.
int ContentOut(const SQVDisplayContent& from, void* buffer, bool owner) noexcept {
  auto* out = static_cast<SQVDisplayContent*>(buffer);
  if (out->CopyFrom(from) != 1) return -1;
  if (!owner) ZeroRendererFlags(*out);
  return 1;
}

// A copy in (null clears); -1 when the copy fails.
int ContentIn(SQVDisplayContent& into, const void* buffer) noexcept {
  return into.CopyFromOrClear(static_cast<const SQVDisplayContent*>(buffer)) == 1 ? 1 : -1;
}

const SQVDx9DisplayParam& OutputDefaults() {
  static const SQVDx9DisplayParam defaults = [] {
    SQVDx9DisplayParam p;
    InitDx9DisplayParam(p);
    return p;
  }();
  return defaults;
}

}  // namespace

// ---------------------------------------------------------------------------
// CQVDS_DxDisplay

CQVDS_DxDisplay::CQVDS_DxDisplay() : CQVItemDataSet(kQVDSTypeDxDisplay, Table()) { outputParam = OutputDefaults(); }

const SQVDataSetItemTable& CQVDS_DxDisplay::Table() {
  using C = CQVDS_DxDisplay;
  static const SQVDisplayFrameInfo kFrameInfo{};
  static const SQVDisplayView kView{};
  static const auto rows = QVItemRows(
      QVItemValue<&C::frameInfo>(kQVReqFrameInfo, kQVItemReadWrite, &kFrameInfo)
          .MarkOnOtherWrite(kQVDispChangedFrameInfo)
          .ClearOnOwnerRead(kQVDispChangedFrameInfo),
      QVItemValue<&C::outputRegion>(kQVReqOutputRegion, kQVItemRead).ClearOnOwnerRead(kQVDispChangedOutputRegion),
      QVItemWriter<&C::WriteRegion>(kQVReqOutputRegion).MarkOnOtherWrite(kQVDispChangedOutputRegion),
      QVItemValue<&C::outputParam>(kQVReqOutputParam, kQVItemReadWrite, &OutputDefaults())
          .MarkOnOtherWrite(kQVDispChangedOutputParam)
          .ClearOnOwnerRead(kQVDispChangedOutputParam),
      QVItemReader<&C::ReadFramePtr>(kQVReqFramePtr).ClearOnOwnerRead(kQVDispChangedFramePtr),
      QVItemWriter<&C::WriteFramePtr>(kQVReqFramePtr).MarkOnOtherWrite(kQVDispChangedFramePtr),
      QVItemReader<&C::ReadImage>(kQVReqContentImage),
      QVItemValue<&C::frameExtra>(kQVReqFrameExtra, kQVItemReadWrite).OwnerWrite(),
      QVItemReader<&C::ReadContent>(kQVReqDisplayContent).ClearOnOwnerRead(kQVDispChangedContent),
      QVItemWriter<&C::WriteContent>(kQVReqDisplayContent),
      QVItemReader<&C::ReadContent2>(kQVReqDisplayContent2).ClearOnOwnerRead(kQVDispChangedContent2),
      QVItemWriter<&C::WriteContent2>(kQVReqDisplayContent2),
      QVItemReader<&C::ReadContent3>(kQVReqDisplayContent3).ClearOnOwnerRead(kQVDispChangedContent3),
      QVItemWriter<&C::WriteContent3>(kQVReqDisplayContent3),
      QVItemReader<&C::UseContent2>(kQVReqDisplayContent2Use),
      QVItemAddress<&C::content2>(kQVReqDisplayContent2Ptr),
      QVItemReader<&C::UseContent3>(kQVReqDisplayContent3Use),
      QVItemAddress<&C::content3>(kQVReqDisplayContent3Ptr),
      QVItemReader<&C::UseContent>(kQVReqDisplayContentUse),
      QVItemAddress<&C::content>(kQVReqDisplayContentPtr),
      QVItemChangeMask(),
      QVItemWriter<&C::ForgetAgent>(kQVReqForgetAgent),
      QVItemMaskImageListRequest<kQVReqMaskImageList, &C::maskImages>(kQVItemWrite)
          .MarkOnOtherWrite(kQVDispChangedMaskImages),
      QVItemAddress<&C::maskImages>(kQVReqMaskImageListPtr).CountedUse(kQVDispChangedMaskImages),
      QVItemValue<&C::viewRecord>(kQVReqViewRecord, kQVItemReadWrite, &kView)
          .MarkOnOtherWrite(kQVDispChangedView)
          .ClearOnOwnerRead(kQVDispChangedView),
      QVItemAddress<&C::viewRecord>(kQVReqViewRecordUse).CountedUse(kQVDispChangedView),
      QVItemAddress<&C::viewRecord>(kQVReqViewRecordPtr),
      QVItemReader<&C::ReadAttached>(kQVReqAttached),
      QVItemWriter<&C::WriteAttached>(kQVReqAttached));
  static const SQVDataSetItemTable table(rows);
  return table;
}

void CQVDS_DxDisplay::RestoreDefaults(bool release) noexcept {
  for (SQVDisplayContent* c : {&content, &content3, &content2}) {
    if (release) {
      c->Reset();
    } else {
      c->Clear();
    }
  }
  maskImages.Clear();
  outputParam = OutputDefaults();
  outputRegion = SQVDisplayOutputRegion{};
  frameInfo = SQVDisplayFrameInfo{};
  framePtr = nullptr;
  frameExtra = SQVDisplayFrameExtra{};
  viewRecord = SQVDisplayView{};
  // The object belongs to its writer: forgotten, never freed.
  attached = nullptr;
  fChanged = 0;
}

int CQVDS_DxDisplay::OnCloseItems(uint32_t) {
  RestoreDefaults(false);
  return 1;
}

int CQVDS_DxDisplay::OnDestroyItems() {
  RestoreDefaults(true);
  return 1;
}

// A null write takes the region from the output parameters in force.
int CQVDS_DxDisplay::WriteRegion(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    static_assert(sizeof outputRegion.projection == sizeof outputParam.projection);
    std::memcpy(outputRegion.projection, outputParam.projection, sizeof outputRegion.projection);
  } else {
    std::memmove(&outputRegion, buffer, sizeof outputRegion);
  }
  return 1;
}

int CQVDS_DxDisplay::ReadFramePtr(void* buffer, CQVAgent*) {
  *static_cast<void**>(buffer) = framePtr;
  return 1;
}

int CQVDS_DxDisplay::WriteFramePtr(void* buffer, CQVAgent*) {
  framePtr = buffer == nullptr ? nullptr : *static_cast<void* const*>(buffer);
  return 1;
}

int CQVDS_DxDisplay::ReadImage(void* buffer, CQVAgent*) { return ContentImage(content, buffer); }

int CQVDS_DxDisplay::CopyContentOut(const SQVDisplayContent& from, void* buffer, CQVAgent* reader) {
  return ContentOut(from, buffer, IsOwner(reader));
}

int CQVDS_DxDisplay::CopyContentIn(SQVDisplayContent& into, void* buffer, CQVAgent* writer, uint32_t bit) {
  if (ContentIn(into, buffer) != 1) return -1;
  MarkWritten(writer, 0, bit);
  return 1;
}

int CQVDS_DxDisplay::ReadContent(void* buffer, CQVAgent* reader) { return CopyContentOut(content, buffer, reader); }
int CQVDS_DxDisplay::ReadContent2(void* buffer, CQVAgent* reader) { return CopyContentOut(content2, buffer, reader); }
int CQVDS_DxDisplay::ReadContent3(void* buffer, CQVAgent* reader) { return CopyContentOut(content3, buffer, reader); }

int CQVDS_DxDisplay::WriteContent(void* buffer, CQVAgent* writer) {
  return CopyContentIn(content, buffer, writer, kQVDispChangedContent);
}
int CQVDS_DxDisplay::WriteContent2(void* buffer, CQVAgent* writer) {
  return CopyContentIn(content2, buffer, writer, kQVDispChangedContent2);
}
int CQVDS_DxDisplay::WriteContent3(void* buffer, CQVAgent* writer) {
  return CopyContentIn(content3, buffer, writer, kQVDispChangedContent3);
}

int CQVDS_DxDisplay::UseRecord(void* record, SQVDisplayContent* asContent, void* buffer, CQVAgent* reader,
                               uint32_t bit) {
  if (!IsOwner(reader) && asContent != nullptr && !MayUseInPlace(*this, reader)) return 0;
  *static_cast<void**>(buffer) = record;
  if (IsOwner(reader)) {
    fChanged &= ~bit;
    return 1;
  }
  if (asContent != nullptr) ZeroRendererFlags(*asContent);
  MarkWritten(reader, 0, bit);
  return 1;
}

int CQVDS_DxDisplay::UseContent(void* buffer, CQVAgent* reader) {
  return UseRecord(&content, &content, buffer, reader, kQVDispChangedContent);
}
int CQVDS_DxDisplay::UseContent2(void* buffer, CQVAgent* reader) {
  return UseRecord(&content2, &content2, buffer, reader, kQVDispChangedContent2);
}
int CQVDS_DxDisplay::UseContent3(void* buffer, CQVAgent* reader) {
  return UseRecord(&content3, &content3, buffer, reader, kQVDispChangedContent3);
}
int CQVDS_DxDisplay::ReadAttached(void* buffer, CQVAgent* reader) {
  return UseRecord(attached, nullptr, buffer, reader, kQVDispChangedAttached);
}

// The buffer is the writer's object itself; null forgets it and clears the
// bit whoever set it.
int CQVDS_DxDisplay::WriteAttached(void* buffer, CQVAgent* writer) {
  attached = buffer;
  if (buffer == nullptr) {
    fChanged &= ~kQVDispChangedAttached;
    return 1;
  }
  MarkWritten(writer, 0, kQVDispChangedAttached);
  return 1;
}

int CQVDS_DxDisplay::ForgetAgent(void*, CQVAgent* writer) { return IsOwner(writer) ? 1 : 0; }

// ---------------------------------------------------------------------------
// CQVDS_UCI

CQVDS_UCI::CQVDS_UCI() : CQVItemDataSet(kQVDSTypeUCI, Table()) {}

const SQVDataSetItemTable& CQVDS_UCI::Table() {
  using C = CQVDS_UCI;
  static const auto rows = QVItemRows(
      // Any agent may write the mask here, not only the owner.
      QVItemValue<&CQVItemDataSet::fChanged>(kQVReqChangeMask, kQVItemReadWrite),
      QVItemReader<&C::ReadUserControl>(kQVReqUserControl),
      QVItemValue<&C::userControl>(kQVReqUserControl, kQVItemWrite).MarkOnWrite(kQVUCIChanged));
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_UCI::OnCloseItems(uint32_t) {
  userControl = SQVUserControl{};
  fChanged = 0;
  return 1;
}

int CQVDS_UCI::OnDestroyItems() { return OnCloseItems(0); }

// The record is taken by the other side: its read acknowledges the change;
// the owner reading its own record back leaves the bit.
int CQVDS_UCI::ReadUserControl(void* buffer, CQVAgent* reader) {
  *static_cast<SQVUserControl*>(buffer) = userControl;
  if (!IsOwner(reader)) fChanged &= ~kQVUCIChanged;
  return 1;
}

// ---------------------------------------------------------------------------
// CQVDS_CntTimeSync

CQVDS_CntTimeSync::CQVDS_CntTimeSync() : CQVItemDataSet(kQVDSTypeCntTimeSync, Table()) {}

const SQVDataSetItemTable& CQVDS_CntTimeSync::Table() {
  using C = CQVDS_CntTimeSync;
  static const auto rows =
      QVItemRows(QVItemChangeMask(), QVItemWriter<&C::ForgetAgent>(kQVReqForgetAgent),
                 QVItemValue<&C::tmContent>(kQVReqContentTime, kQVItemReadWrite));
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_CntTimeSync::OnCloseItems(uint32_t) {
  tmContent = 0;
  fChanged = 0;
  return 1;
}

int CQVDS_CntTimeSync::OnDestroyItems() { return OnCloseItems(0); }

int CQVDS_CntTimeSync::ForgetAgent(void*, CQVAgent* writer) { return IsOwner(writer) ? 1 : 0; }

// ---------------------------------------------------------------------------
// CQVDeltaDisplayItems and CQVDS_DeltaDisplay

CQVDeltaDisplayItems::CQVDeltaDisplayItems(int32_t typeCodeValue, const SQVDataSetItemTable& items) noexcept
    : CQVItemDataSet(typeCodeValue, items) {}

const std::array<SQVDataSetItem, CQVDeltaDisplayItems::kDeltaRowCount>& CQVDeltaDisplayItems::DeltaRows() {
  using C = CQVDeltaDisplayItems;
  static const SQVDisplayFrameInfo kFrameInfo{};
  static const auto rows = QVItemRows(
      QVItemValue<&C::frameInfo>(kQVReqFrameInfo, kQVItemReadWrite, &kFrameInfo)
          .MarkOnOtherWrite(kQVDispChangedFrameInfo)
          .ClearOnOwnerRead(kQVDispChangedFrameInfo),
      QVItemReader<&C::ReadImage>(kQVReqContentImage),
      QVItemReader<&C::ReadContent>(kQVReqDisplayContent).ClearOnOwnerRead(kQVDispChangedContent),
      QVItemWriter<&C::WriteContent>(kQVReqDisplayContent),
      QVItemReader<&C::UseContent>(kQVReqDisplayContentUse),
      QVItemAddress<&C::content>(kQVReqDisplayContentPtr),
      QVItemRemoveSubscriber().OwnerWrite(),
      QVItemMaskImageListRequest<kQVReqMaskImageList, &C::maskImages>(kQVItemWrite)
          .MarkOnOtherWrite(kQVDispChangedMaskImages),
      QVItemAddress<&C::maskImages>(kQVReqMaskImageListPtr).CountedUse(kQVDispChangedMaskImages),
      QVItemReader<&C::ReadAttached>(kQVReqDeltaAttached),
      QVItemWriter<&C::WriteAttached>(kQVReqDeltaAttached).OwnerWrite());
  static_assert(std::tuple_size_v<std::remove_cvref_t<decltype(rows)>> == kDeltaRowCount);
  return rows;
}

void CQVDeltaDisplayItems::RestoreDeltaDefaults(bool release) noexcept {
  if (release) {
    content.Reset();
  } else {
    content.Clear();
  }
  maskImages.Clear();
  frameInfo = SQVDisplayFrameInfo{};
  attached = nullptr;
  fChanged = 0;
}

int CQVDeltaDisplayItems::ReadImage(void* buffer, CQVAgent*) { return ContentImage(content, buffer); }

int CQVDeltaDisplayItems::ReadContent(void* buffer, CQVAgent* reader) {
  return ContentOut(content, buffer, IsOwner(reader));
}

int CQVDeltaDisplayItems::WriteContent(void* buffer, CQVAgent* writer) {
  if (ContentIn(content, buffer) != 1) return -1;
  MarkWritten(writer, 0, kQVDispChangedContent);
  return 1;
}

int CQVDeltaDisplayItems::UseContent(void* buffer, CQVAgent* reader) {
  if (!IsOwner(reader) && !MayUseInPlace(*this, reader)) return 0;
  *static_cast<void**>(buffer) = &content;
  if (IsOwner(reader)) {
    fChanged &= ~kQVDispChangedContent;
    return 1;
  }
  ZeroRendererFlags(content);
  MarkWritten(reader, 0, kQVDispChangedContent);
  return 1;
}

int CQVDeltaDisplayItems::ReadAttached(void* buffer, CQVAgent*) {
  *static_cast<void**>(buffer) = attached;
  return 1;
}

int CQVDeltaDisplayItems::WriteAttached(void* buffer, CQVAgent*) {
  attached = buffer == nullptr ? nullptr : *static_cast<void* const*>(buffer);
  return 1;
}

CQVDS_DeltaDisplay::CQVDS_DeltaDisplay() : CQVDeltaDisplayItems(kQVDSTypeDeltaDisplay, Table()) {}

const SQVDataSetItemTable& CQVDS_DeltaDisplay::Table() {
  static const auto rows = QVItemRows(DeltaRows(), QVItemChangeMask());
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_DeltaDisplay::OnCloseItems(uint32_t) {
  RestoreDeltaDefaults(false);
  return 1;
}

int CQVDS_DeltaDisplay::OnDestroyItems() {
  RestoreDeltaDefaults(true);
  return 1;
}
