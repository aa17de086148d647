#include "core/records/params/QVCalibEntryList.h"

#include <cstring>
#include <new>

#include "core/records/params/QVCalibOptions.h"

namespace {

void FillEntry(SQVCalibInfoEntry& out, const SQVCalibEntryNode& node) noexcept {
  std::memset(&out, 0, sizeof out);
  const SQVCalibSetEntry& e = node.entry;
  const SQVDeviceDesc& prj = e.PrjInfo;
  std::memcpy(out.descStr, prj.descStr, sizeof out.descStr);
  out.iHeadB = node.iHeadB;
  out.fNode = node.fNode;
  out.rDimW = prj.rDimW;
  out.rDimH = prj.rDimH;
  out.splitRow = prj.splitRow;
  out.splitCol = prj.splitCol;
  out.splitRowQ = prj.splitRowQ;
  out.splitColQ = prj.splitColQ;
  out.iSysEnum = prj.iSysEnum;
  const uint32_t ext = static_cast<uint32_t>(e.MethDesc.fExtCalib);
  out.fExtCalib = e.MethDesc.fExtCalib;
  out.compoundID = e.compoundID;
  out.superCompoundID = e.superCompoundID;
  out.qTail1 = node.qTail[1];
  out.resID = prj.resID;
  out.hDevice = prj.hDevice;
  out.kind = (ext & kQVExtCalibSuperCompound) != 0     ? kQVCompoundKindSuper
             : (ext & kQVExtCalibDisplayCompound) != 0 ? kQVCompoundKindDisplay
                                                       : 0;
  out.iTail = node.iTail;
  out.tmCreated = e.tmCreated;
  out.iHeadA = node.iHeadA;
  out.allOnes[0] = out.allOnes[1] = 0xFFFFFFFFu;
  if (prj.splitRowQ > 0 && prj.splitColQ > 0) {
    out.splitOrgDispW = prj.splitOrgDispW;
    out.splitOrgDispH = prj.splitOrgDispH;
  }
  out.factor[0] = out.factor[1] = out.factor[2] = 1.0f;
}

}  // namespace

SQVCalibEntryNode* SQVCalibEntryNode::New() noexcept { return new (std::nothrow) SQVCalibEntryNode; }

void SQVCalibEntryNode::Delete(SQVCalibEntryNode* node) noexcept { delete node; }

SQVCalibEntryNode* SQVCalibEntryNode::Init() noexcept {
  qPlainSize = sizeof(SQVCalibEntryNodePlain);
  next = nullptr;
  prev = nullptr;
  Reset();
  return this;
}

void SQVCalibEntryNode::Reset() noexcept {
  iHead0 = 0;
  iHeadA = 0;
  iHeadB = 0;
  fNode = 0;
  InitCalibSetEntry(&entry);
  qTail[0] = 0;
  qTail[1] = 0;
  iTail = -1;
  tailWord = 0;
}

int SQVCalibEntryNode::CopyFrom(const SQVCalibEntryNode& source) noexcept {
  if (&source != this) {
    *static_cast<SQVCalibEntryNodePlain*>(this) = static_cast<const SQVCalibEntryNodePlain&>(source);
  }
  return 1;
}

int SQVCalibEntryList::Mark(int32_t index) noexcept {
  if (index < 0 || index >= count) return 0;
  SQVCalibEntryNode* node = first;
  for (int32_t i = 0; node != nullptr && i < index; ++i) node = node->next;
  if (node == nullptr) return 0;
  node->fNode |= kQVCalibNodeMarked;
  return 1;
}

int SQVCalibEntryList::ToCtrlData(SQVUMA_GUICtrlData* ctrl) const noexcept {
  if (ctrl == nullptr) return 0;
  if (ctrl->CreateInitBuffer(kQVGUICtrlCalibInfo, nullptr, 0) != 1) return 0;
  if (bValid == 0) {
    QVDestroyWorkBuffer(ctrl);
    return 1;
  }
  // The nodes actually linked, whatever the count says.
  uint64_t n = 0;
  for (const SQVCalibEntryNode* node = first; node != nullptr; node = node->next) ++n;
  if (n == 0) {
    QVDestroyWorkBuffer(ctrl);
  } else {
    if (QVCreateWorkBuffer(ctrl, static_cast<size_t>(n * kQVCalibInfoEntrySize), nullptr) != 1) return 0;
    // A larger buffer that is reused carries nothing of its old content.
    std::memset(ctrl->workBuffer, 0, ctrl->workSize);
  }

  SQVCalibInfoCtrlInit header{};
  uint8_t* out = ctrl->workBuffer;
  for (const SQVCalibEntryNode* node = first; node != nullptr; node = node->next) {
    if ((node->fNode & ~kQVCalibNodeUsableBits) == 0) ++header.qUsable;
    SQVCalibInfoEntry entry;
    FillEntry(entry, *node);
    std::memcpy(out, &entry, sizeof entry);
    out += sizeof entry;
  }
  header.iReportA = iReportA;
  header.qEntries = static_cast<int32_t>(n);
  header.iReportB = iReportB;
  std::memcpy(ctrl->initBuffer, &header, sizeof header);
  return 1;
}

void QVClearTaskNodeList(SQVCalibEntryList* list) noexcept {
  if (list == nullptr) return;
  list->DeleteAll();
  list->bValid = 0;
  list->iReportA = 0;
  list->iReportB = 0;
}
