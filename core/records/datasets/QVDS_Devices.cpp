#include "core/records/datasets/QVDS_Devices.h"

#include <algorithm>
#include <cstring>

#include "core/records/datasets/QVImgBufferRequests.h"
#include "platform/text/FixedText.h"

// ---------------------------------------------------------------------------
// CQVDS_InDevices

CQVDS_InDevices::CQVDS_InDevices() : CQVItemDataSet(kQVDSTypeInDevices, Table()) {}

const SQVDataSetItemTable& CQVDS_InDevices::Table() {
  using C = CQVDS_InDevices;
  static const auto rows = QVItemRows(QVItemReader<&C::ReadDevice>(kQVReqCaptureDevice),
                                      QVItemWriter<&C::WriteDevice>(kQVReqCaptureDevice),
                                      QVItemAddress<&C::devices>(kQVReqDeviceListPtr));
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_InDevices::OnCloseItems(uint32_t) {
  devices.Release();
  return 1;
}

int CQVDS_InDevices::OnDestroyItems() {
  devices.Release();
  return 1;
}

int CQVDS_InDevices::ReadDevice(void* buffer, CQVAgent*) {
  auto* in = static_cast<SQVIndexedRecord<SQVCaptureDeviceDesc>*>(buffer);
  if (in->record == nullptr || in->index < 0 || static_cast<uint64_t>(in->index) >= devices.count) return -1;
  *in->record = devices[static_cast<uint64_t>(in->index)];
  return 1;
}

int CQVDS_InDevices::WriteDevice(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    devices.Release();
    return 1;
  }
  auto* in = static_cast<SQVIndexedRecord<SQVCaptureDeviceDesc>*>(buffer);
  if (in->record == nullptr) return -1;
  if (in->index >= 0 && static_cast<uint64_t>(in->index) < devices.count) {
    devices[static_cast<uint64_t>(in->index)] = *in->record;
    return 1;
  }
  if (devices.Append(in->record) == nullptr) return -1;
  const auto real = static_cast<int32_t>(devices.count - 1);
  if (in->index > real) in->index = real;
  return 1;
}

// ---------------------------------------------------------------------------
// CQVDS_OutDevices

CQVDS_OutDevices::CQVDS_OutDevices() : CQVItemDataSet(kQVDSTypeOutDevices, Table()) {}

const SQVDataSetItemTable& CQVDS_OutDevices::Table() {
  using C = CQVDS_OutDevices;
  static const auto rows = QVItemRows(
      QVItemReader<&C::ReadDisplay>(kQVReqDisplayDef), QVItemWriter<&C::WriteDisplay>(kQVReqDisplayDef),
      QVItemReader<&C::ReadAdapter>(kQVReqAdapterDef), QVItemWriter<&C::WriteAdapter>(kQVReqAdapterDef),
      QVItemAddress<&C::displays>(kQVReqDeviceListPtr), QVItemAddress<&C::layout>(kQVReqDisplayLayout),
      QVItemRecordCopy<&C::layout, &SQVDisplayIdentTable::Reset>(kQVReqDisplayLayout, kQVItemWrite).OwnerWrite(),
      QVItemReader<&C::ReadDesktop>(kQVReqDisplayTopology).ReadsNull(),
      QVItemRecordCopy<&C::desktopRecord, &SQVDesktopTopology::Reset>(kQVReqDisplayTopology, kQVItemWrite).OwnerWrite());
  static const SQVDataSetItemTable table(rows);
  return table;
}

void CQVDS_OutDevices::Empty() noexcept {
  displays.Release();
  adapters.Release();
  layout.Release();
  desktopRecord.Release();
}

// Without a buffer the read tells whether a topology is known.
int CQVDS_OutDevices::ReadDesktop(void* buffer, CQVAgent*) {
  if (buffer == nullptr) return desktopRecord.IsValid() ? 1 : 0;
  return static_cast<SQVDesktopTopology*>(buffer)->CopyFrom(desktopRecord) == 1 ? 1 : -1;
}

int CQVDS_OutDevices::OnCloseItems(uint32_t) {
  Empty();
  return 1;
}

int CQVDS_OutDevices::OnDestroyItems() {
  Empty();
  return 1;
}

const SQVOutAdapter* CQVDS_OutDevices::AdapterOf(const SQVOutDisplay& display) const noexcept {
  for (uint64_t i = 0; i < adapters.count; ++i) {
    if (adapters[i].iIndex == display.iAdapter) return &adapters[i];
  }
  return nullptr;
}

int32_t CQVDS_OutDevices::FindDisplay(const char* name) const noexcept {
  if (name[0] == 0) return -1;
  for (uint64_t i = 0; i < displays.count; ++i) {
    if (std::strncmp(displays[i].szName, name, kQVAdapterNameChars) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

int CQVDS_OutDevices::ReadDisplay(void* buffer, CQVAgent*) {
  auto* in = static_cast<SQVIndexedRecord<SQVOutDisplay>*>(buffer);
  if (in->record == nullptr || in->index < 0 || static_cast<uint64_t>(in->index) >= displays.count) return -1;
  *in->record = displays[static_cast<uint64_t>(in->index)];
  return 1;
}

// The narrow name is the UTF-8 form of the wide one (a byte per character
// would lose every name outside ASCII); the adapters link by it.
int CQVDS_OutDevices::WriteDisplay(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    Empty();
    return 1;
  }
  auto* in = static_cast<SQVIndexedRecord<SQVOutDisplay>*>(buffer);
  if (in->record == nullptr) return -1;
  SQVOutDisplay d = *in->record;
  platform::text::CopyText(d.szName, platform::text::TextOf(d.wszName));
  d.iAdapter = -1;
  int32_t at = in->index;
  if (at >= 0 && static_cast<uint64_t>(at) < displays.count) {
    displays[static_cast<uint64_t>(at)] = d;
  } else {
    if (displays.Append(&d) == nullptr) return -1;
    const auto real = static_cast<int32_t>(displays.count - 1);
    if (in->index > real) in->index = real;
    at = real;
  }
  // The links of this position follow the name now held there.
  for (uint64_t i = 0; i < adapters.count; ++i) {
    SQVOutAdapter& a = adapters[i];
    if (a.iDisplay == at) a.iDisplay = -1;
    if (a.iDisplay < 0 && std::strncmp(a.szName, d.szName, kQVAdapterNameChars) == 0 && d.szName[0] != 0) {
      a.iDisplay = at;
      displays[static_cast<uint64_t>(at)].iAdapter = a.iIndex;
    }
  }
  return 1;
}

int CQVDS_OutDevices::ReadAdapter(void* buffer, CQVAgent*) {
  auto* in = static_cast<SQVIndexedRecord<SQVOutAdapter>*>(buffer);
  if (in->record == nullptr || in->index < 0 || static_cast<uint64_t>(in->index) >= adapters.count) return -1;
  *in->record = adapters[static_cast<uint64_t>(in->index)];
  return 1;
}

int CQVDS_OutDevices::WriteAdapter(void* buffer, CQVAgent*) {
  if (buffer == nullptr) {
    adapters.Release();
    for (uint64_t i = 0; i < displays.count; ++i) displays[i].iAdapter = -1;
    return 1;
  }
  SQVOutAdapter a{};
  a.def = *static_cast<const SQVDisplayAdapterDef*>(buffer);
  platform::text::CopyText(a.szName, platform::text::TextOf(a.def.monitorInfo.szDevice));
  a.iDisplay = FindDisplay(a.szName);
  SQVOutAdapter* slot = nullptr;
  for (uint64_t i = 0; i < adapters.count && slot == nullptr; ++i) {
    if (std::strncmp(adapters[i].szName, a.szName, kQVAdapterNameChars) == 0) slot = &adapters[i];
  }
  if (slot != nullptr) {
    a.iIndex = slot->iIndex;
    *slot = a;
  } else {
    int32_t next = 0;
    for (uint64_t i = 0; i < adapters.count; ++i) next = std::max(next, adapters[i].iIndex + 1);
    a.iIndex = next;
    // Links are indices: the append may move the array without touching them.
    if (adapters.Append(&a) == nullptr) return -1;
  }
  if (a.iDisplay >= 0) displays[static_cast<uint64_t>(a.iDisplay)].iAdapter = a.iIndex;
  return 1;
}

// ---------------------------------------------------------------------------
// CQVDS_CameraIA

CQVDS_CameraIA::CQVDS_CameraIA() : CQVItemDataSet(kQVDSTypeCameraIA, Table()) {}

const SQVDataSetItemTable& CQVDS_CameraIA::Table() {
  using C = CQVDS_CameraIA;
  static constexpr int32_t kNoSelection = -1;
  static constexpr SQVImgRequestRules kImgRules{.clearOnCreate = true};
  static const auto rows = QVItemRows(
      QVItemImgRequest<kQVReqImgBufferState, &C::img, kImgRules>(kQVItemRead),
      QVItemValue<&C::frameTiming>(kQVReqFrameTiming, kQVItemReadWrite),
      QVItemImgRequest<kQVReqImgBuffer, &C::img, kImgRules>(kQVItemRead),
      QVItemImgRequest<kQVReqCurrentFrame, &C::img, kImgRules>().OwnerWrite(),
      QVItemReader<&C::ReadValidFrame>(kQVReqValidFrame),
      QVItemImgRequest<kQVReqImgFormat, &C::img, kImgRules>().OwnerWrite(),
      QVItemImgRequest<kQVReqFrameIndex, &C::img, kImgRules>(),
      QVItemValue<&C::iSelA>(kQVReqSelectionA, kQVItemReadWrite, &kNoSelection),
      QVItemValue<&C::iSelB>(kQVReqSelectionB, kQVItemReadWrite, &kNoSelection));
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_CameraIA::ReadValidFrame(void* buffer, CQVAgent*) {
  const bool valid = img.frames.count > 0 && img.iCurrent >= 0 &&
                     static_cast<uint64_t>(img.iCurrent) < img.frames.count;
  *static_cast<void**>(buffer) = valid ? img.GetFrame(img.iCurrent) : nullptr;
  return 1;
}

// ---------------------------------------------------------------------------
// CQVDS_FileLoader, CQVDS_ImgDesktopGrab

namespace {

// Frame 0 is handed out, a frame of another size is a refusal (0, where the
// camera answers -1), a null frame clears the current one, and a new format
// keeps the frames' contents.
constexpr SQVImgRequestRules kProducerRules{
    .frameRead = EQVFrameRead::kFirst, .frameNull = EQVFrameNull::kClear, .otherFrame = 0, .clearOnCreate = false};

}  // namespace

std::array<SQVDataSetItem, 6> CQVDS_FrameProducerBase::ProducerRows() {
  using C = CQVDS_FrameProducerBase;
  return QVItemRows(QVItemImgRequest<kQVReqImgBufferState, &C::img, kProducerRules>(kQVItemRead),
                    QVItemImgRequest<kQVReqImgBuffer, &C::img, kProducerRules>(kQVItemRead),
                    QVItemImgRequest<kQVReqCurrentFrame, &C::img, kProducerRules>(kQVItemRead),
                    QVItemWriter<&C::WriteFrame>(kQVReqCurrentFrame),
                    QVItemImgRequest<kQVReqImgFormat, &C::img, kProducerRules>(),
                    // Any caller writes the change mask here.
                    QVItemValue<&CQVItemDataSet::fChanged>(kQVReqChangeMask, kQVItemReadWrite));
}

int CQVDS_FrameProducerBase::WriteFrame(void* buffer, CQVAgent*) {
  if (img.iCurrent >= 0 && static_cast<uint64_t>(img.iCurrent) >= img.frames.count) img.iCurrent = -1;
  return QVImgBufferRequest(img, kProducerRules, kQVItemWrite, kQVReqCurrentFrame, buffer);
}

CQVDS_FileLoader::CQVDS_FileLoader() : CQVDS_FrameProducerBase(kQVDSTypeFileLoader, Table()) {}

const SQVDataSetItemTable& CQVDS_FileLoader::Table() {
  static const auto rows = ProducerRows();
  static const SQVDataSetItemTable table(rows);
  return table;
}

CQVDS_ImgDesktopGrab::CQVDS_ImgDesktopGrab() : CQVDS_FrameProducerBase(kQVDSTypeImgDesktopGrab, Table()) {}

const SQVDataSetItemTable& CQVDS_ImgDesktopGrab::Table() {
  using C = CQVDS_ImgDesktopGrab;
  static const auto rows = QVItemRows(ProducerRows(),
                                      QVItemValue<&C::frameTiming>(kQVReqFrameTiming, kQVItemReadWrite));
  static const SQVDataSetItemTable table(rows);
  return table;
}

// ---------------------------------------------------------------------------
// CQVDS_ImgDisplay

CQVDS_ImgDisplay::CQVDS_ImgDisplay() : CQVItemDataSet(kQVDSTypeImgDisplay, Table()) {}

const SQVDataSetItemTable& CQVDS_ImgDisplay::Table() {
  using C = CQVDS_ImgDisplay;
  // A null frame is ignored, a frame of another size refused (0), and a new
  // format keeps the frames' contents.
  static constexpr SQVImgRequestRules kImgRules{.frameNull = EQVFrameNull::kIgnore, .otherFrame = 0};
  static const auto rows = QVItemRows(QVItemImgRequest<kQVReqImgBufferState, &C::img, kImgRules>(kQVItemRead),
                                      QVItemImgRequest<kQVReqCurrentFrame, &C::img, kImgRules>(),
                                      QVItemImgRequest<kQVReqImgFormat, &C::img, kImgRules>(),
                                      QVItemImgRequest<kQVReqFrameIndex, &C::img, kImgRules>());
  static const SQVDataSetItemTable table(rows);
  return table;
}

// Reads without a buffer answer 1 without effect.
int CQVDS_ImgDisplay::ReadRequest(uint32_t code, void* buffer, CQVAgent* reader) {
  if (buffer == nullptr && Items().Find(code, kQVItemRead) != nullptr) return 1;
  return CQVItemDataSet::ReadRequest(code, buffer, reader);
}

// ---------------------------------------------------------------------------
// CQVDS_ImgMediaCtrl

CQVDS_ImgMediaCtrl::CQVDS_ImgMediaCtrl() : CQVItemDataSet(kQVDSTypeImgMediaCtrl, Table()) {}

const SQVDataSetItemTable& CQVDS_ImgMediaCtrl::Table() {
  using C = CQVDS_ImgMediaCtrl;
  static const SQVMediaInput kEmptyInput{};
  static const auto rows = QVItemRows(QVItemRecordCopy<&C::inDevInfo, &SQVInDevInfo::Reset>(kQVReqInDevInfo, kQVItemReadWrite),
                                      QVItemAddress<&C::inDevInfo>(kQVReqInDevInfoPtr),
                                      QVItemValue<&C::input>(kQVReqInputRecord, kQVItemReadWrite, &kEmptyInput));
  static const SQVDataSetItemTable table(rows);
  return table;
}

int CQVDS_ImgMediaCtrl::OnCloseItems(uint32_t) {
  inDevInfo.Release();
  input = SQVMediaInput{};
  return 1;
}

int CQVDS_ImgMediaCtrl::OnDestroyItems() {
  inDevInfo.Release();
  return 1;
}
