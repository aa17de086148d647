#include "core/agents/QVIA_OSInfo.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/agents/QVIdleRequests.h"
#include "core/agents/QVOwnDataSet.h"
#include "core/agents/QVSyncPayload.h"
#include "core/records/datasets/QVDS_Devices.h"
#include "core/records/params/QVDisplayAdapterDef.h"
#include "core/records/params/QVDisplayLayerAccess.h"
#include "core/runtime/agents/QVFrontendWindow.h"
#include "core/runtime/agents/QVInterOb.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/base/QVFrontendMessages.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/params/QVIAPParams.h"
#include "platform/display/DisplayLayer.h"
#include "platform/text/Utf.h"

namespace {

// wParam of message 1030 by data set.
constexpr uint64_t kOutputsChanged = 20;
constexpr uint64_t kInputsChanged = 21;

std::u16string_view Wide(const char16_t* text, size_t max) {
  size_t n = 0;
  while (n < max && text[n] != 0) ++n;
  return {text, n};
}

}  // namespace

CQVIA_OSInfo::CQVIA_OSInfo() : CQVActiveAgent(kQVTypeOSInfo) {}

int CQVIA_OSInfo::OnCreate(CQVParam* param) {
  if (QVAcceptCreateParam<CQVIAP_OSInfo>(param) == nullptr) return -1;
  int32_t error = kQVErrNone;
  outDevices_ = QVMakeOwnDataSet(this, new CQVDS_OutDevices(), kQVOutDevicesDataSetName, &error);
  if (outDevices_ != nullptr) inDevices_ = QVMakeOwnDataSet(this, new CQVDS_InDevices(), kQVInDevicesDataSetName, &error);
  if (inDevices_ != nullptr) osInfo_ = QVMakeOwnDataSet(this, new CQVDS_OSInfo(), kQVOSInfoDataSetName, &error);
  if (osInfo_ == nullptr) {
    param->error = error != kQVErrNone ? error : kQVErrCreateDataSet;
    return -1;
  }
  // A start request runs one enumeration.
  trigger.SetMask(1);
  return 1;
}

int CQVIA_OSInfo::OnDestroy() {
  firstStartDone_ = false;
  outDevices_ = inDevices_ = osInfo_ = nullptr;
  return 1;
}

int32_t CQVIA_OSInfo::OutDevicesId() const {
  return outDevices_ != nullptr && outDevices_->pDataSet != nullptr ? outDevices_->pDataSet->id : -1;
}
int32_t CQVIA_OSInfo::InDevicesId() const {
  return inDevices_ != nullptr && inDevices_->pDataSet != nullptr ? inDevices_->pDataSet->id : -1;
}

int CQVIA_OSInfo::HandleRequest(uint32_t* error, int32_t* result, int32_t cycleFlag, int32_t code,
                                void* pointer) {
  if (error != nullptr) *error = kQVErrNone;
  if (result != nullptr) *result = 1;
  if (cycleFlag == 0 && code != kQVAgentReqStartSync && QVSyncPayloadMissing(code, pointer)) {
    if (result != nullptr) *result = -1;
    return 1;
  }
  switch (code) {
    case kQVAgentReqStartSync:
    case kQVAgentReqStart: {
      // The mask is the start's value (the reply slot's payload of a
      // synchronous start); without one both lists are enumerated.
      const auto value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
      const int r = Refresh(pointer == nullptr ? 3u : (value & 3u));
      // The first start tells its creator that the agent runs; a list that
      // could not be read is told by the missing message.
      if (result != nullptr) *result = firstStartDone_ ? r : 1;
      firstStartDone_ = true;
      return 1;
    }
    case kQVIdleReqRefreshOutputs:
      if (Activation() == 2 && EnumerateOutputs() == 1) {
        QVPostFrontendMessage(kQVMsgDeviceDataSetChanged, kOutputsChanged, OutDevicesId());
      }
      return 1;
    case kQVAgentReqDataSetChanged: {
      auto* s = static_cast<CQVIO_Subscribe*>(pointer);
      if (s != nullptr && s->IsLocked()) s->Unlock(0, 0);
      return 1;
    }
    default:
      return 1;
  }
}

int CQVIA_OSInfo::Refresh(uint32_t mask) {
  int r = 1;
  if ((mask & 1u) != 0) {
    if (EnumerateInputs() == 1) {
      QVPostFrontendMessage(kQVMsgDeviceDataSetChanged, kInputsChanged, InDevicesId());
    } else {
      r = -1;
    }
  }
  if ((mask & 2u) != 0) {
    if (EnumerateOutputs() == 1) {
      QVPostFrontendMessage(kQVMsgDeviceDataSetChanged, kOutputsChanged, OutDevicesId());
    } else {
      r = -1;
    }
  }
  return r;
}

int CQVIA_OSInfo::EnumerateInputs() {
  if (inDevices_ == nullptr || inDevices_->Lock(CQVIO_Subscribe::kLockWrite, defaultTimeout) != 1) return -1;
  // No capture layer yet: the list is emptied and stays empty.
  const int r = inDevices_->Write(kQVReqCaptureDevice, nullptr);
  inDevices_->Unlock(0, 0);
  return r == 1 ? 1 : -1;
}

int CQVIA_OSInfo::EnumerateOutputs() {
  if (outDevices_ == nullptr) return -1;
  SQVDesktopDeviceInfo info;
  const std::shared_ptr<platform::display::DisplayLayer> layer = QVGetDisplayLayer();
  if (layer == nullptr || QVSnapshotDesktopDevices(&info, layer.get()) != 1) return -1;
  if (outDevices_->Lock(CQVIO_Subscribe::kLockWrite, defaultTimeout) != 1) return -1;
  bool ok = outDevices_->Write(kQVReqDisplayDef, nullptr) == 1;
  // One display per adapter node, named by its GDI device.
  for (int32_t i = 0; ok && i < info.nodeCount; ++i) {
    const SQVDisplayAdapterNode* node = info.NodeAt(i);
    SQVOutDisplay display{};
    const std::u16string_view name = Wide(node->adapter.DeviceName, 32);
    std::memcpy(display.wszName, name.data(), std::min<size_t>(name.size(), kQVAdapterNameChars - 1) * 2);
    display.iAdapter = -1;
    SQVIndexedRecord<SQVOutDisplay> record{i, &display};
    ok = outDevices_->Write(kQVReqDisplayDef, &record) == 1;
  }
  // One adapter definition per desktop monitor.
  for (uint64_t i = 0; ok && i < info.defs.count; ++i) {
    SQVDisplayAdapterDef def = info.defs[i];
    def.adapterNode = nullptr;
    ok = outDevices_->Write(kQVReqAdapterDef, &def) == 1;
  }
  // The identification table: one entry per known monitor with the device
  // strings of its instances.
  if (ok && info.monitors.bValid != 0) {
    SQVDisplayIdentTable table;
    for (const SQVMonitorInfo* m = info.monitors.list.first; ok && m != nullptr; m = m->next) {
      SQVDisplayIdentEntry entry{};
      const std::string hardware = platform::text::Utf16ToUtf8(Wide(m->strHardwareID, 512));
      std::memcpy(entry.szName, hardware.data(), std::min<size_t>(hardware.size(), kQVIdentNameChars - 1));
      entry.fFlags = kQVIdentEntryValid;
      if ((m->fEdid & kQVEdidPreferredMode) != 0) {
        entry.width = m->preferredMode.width;
        entry.height = m->preferredMode.height;
      }
      if ((m->fEdid & kQVEdidName) != 0 && m->strMonitorName[0] != 0) {
        const std::u16string friendly = platform::text::Utf8ToUtf16(m->strMonitorName);
        std::memcpy(entry.wszFriendlyName, friendly.data(),
                    std::min<size_t>(friendly.size(), kQVIdentNameChars - 1) * 2);
        entry.fFlags |= kQVIdentFriendlyName;
      }
      std::vector<std::u16string_view> ids;
      for (const SQVMonitorInstance& instance : m->instances) ids.push_back(Wide(instance.strInstance, 260));
      ok = table.AddEntry(entry, ids) == 1;
    }
    table.bValid = 1;
    ok = ok && outDevices_->Write(kQVReqDisplayLayout, &table) == 1;
  }
  // The desktop topology of the display configuration.
  if (ok) {
    SQVDesktopTopology topology;
    if (info.config.iState == kQVDisplayConfigFilled) {
      topology.kind = 1;
      topology.topology = info.config.iTopology;
      for (const platform::DISPLAYCONFIG_PATH_INFO& path : info.config.paths) {
        const SQVTopologyPath entry{static_cast<int32_t>(path.sourceInfo.id),
                                    static_cast<int32_t>(path.targetInfo.id), path.flags, 0};
        if (topology.paths.Append(&entry) == nullptr) ok = false;
      }
      ok = ok && outDevices_->Write(kQVReqDisplayTopology, &topology) == 1;
    } else {
      ok = outDevices_->Write(kQVReqDisplayTopology, nullptr) == 1;
    }
  }
  // Unlocked with the change: the subscribers are told.
  outDevices_->Unlock(0, 0);
  return ok ? 1 : -1;
}
