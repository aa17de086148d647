#include "core/records/datasets/QVDS_LimitedResources.h"

#include <cstring>
#include <string_view>

#include "core/records/datasets/QVRequestCodes.h"
#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/base/QVLogFile.h"
#include "platform/text/FixedText.h"

namespace pt = platform::text;

namespace {

// Register and unregister lines are written only above this log level.
constexpr int32_t kRegisterLogVerbosity = 5;

unsigned long long AddressOf(const CQVAgent* agent) {
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(agent));
}

void TakeAgent(SQVResourceRegistration& reg, CQVAgent* agent) {
  reg.Reset();
  reg.bRegistered = 1;
  reg.agent = agent;
  reg.iAgentId = agent->id;
  reg.iAgentType = agent->typeCode;
  reg.iAgentKind = agent->kind;
  pt::CopyText(reg.agentName, pt::TextOf(agent->name));
  reg.value0 = 0;
  reg.value1 = 0;
  reg.iValue = -1;
}

// A record whose second word is set changes only the leading words and the
// trailing settings; the stored table of capture modes stays.
void TakeModeRecord(SQVCameraModeRecord& to, const SQVCameraModeRecord& from) {
  if (from.bKeepModeTable != 0) {
    to.iDeviceIndex = from.iDeviceIndex;
    to.bKeepModeTable = from.bKeepModeTable;
    std::memcpy(to.trailing, from.trailing, sizeof(to.trailing));
  } else {
    to = from;
  }
}

}  // namespace

CQVDS_LimitedResources::CQVDS_LimitedResources() : CQVItemDataSet(kQVDSTypeLimitedResources, Table()) {}

CQVDS_LimitedResources::~CQVDS_LimitedResources() { ReleaseAll(); }

const SQVDataSetItemTable& CQVDS_LimitedResources::Table() {
  static constexpr int32_t kPolicyDefault = 4;
  using C = CQVDS_LimitedResources;
  static const SQVDataSetItem rows[] = {
      QVItemValue<&C::iPolicy>(kQVReqResourcePolicy, kQVItemReadWrite, &kPolicyDefault).OwnerWrite(),
      QVItemReader<&C::ReadDisplays>(kQVReqDisplayResources),
      QVItemWriter<&C::WriteDisplays>(kQVReqDisplayResources).OwnerWrite(),
      QVItemReader<&C::ReadCameras>(kQVReqCameraResources),
      QVItemWriter<&C::WriteCameras>(kQVReqCameraResources).OwnerWrite(),
      QVItemReader<&C::DisplayOp>(kQVReqDisplayResource),
      QVItemWriter<&C::DisplayOp>(kQVReqDisplayResource).NullWrite(EQVItemNull::kFail),
      QVItemReader<&C::CameraOp>(kQVReqCameraResource),
      QVItemWriter<&C::CameraOp>(kQVReqCameraResource).NullWrite(EQVItemNull::kFail),
      // Any agent: the idle scheduler writes it for an agent it releases,
      // and an agent may give back what it holds itself.
      QVItemWriter<&C::ForgetAgent>(kQVReqForgetAgent),
  };
  static const SQVDataSetItemTable table(rows);
  return table;
}

SQVDisplayResource* CQVDS_LimitedResources::FindDisplay(int32_t resource) const noexcept {
  for (SQVDisplayResource* d = displays.first; d != nullptr; d = d->next) {
    if (d->iResource == resource) return d;
  }
  return nullptr;
}

SQVCameraResource* CQVDS_LimitedResources::FindCamera(int32_t resource) const noexcept {
  for (SQVCameraResource* c = cameras.first; c != nullptr; c = c->next) {
    if (c->iResource == resource) return c;
  }
  return nullptr;
}

int32_t CQVDS_LimitedResources::NumberOf(const char16_t* name, int chars) {
  const std::u16string_view wanted(name, pt::BoundedLength(name, static_cast<size_t>(chars)));
  for (uint64_t i = 0; i < names.count; ++i) {
    if (pt::TextOf(names[i].wszName) == wanted) return static_cast<int32_t>(i);
  }
  SQVResourceName* slot = names.Append();
  if (slot == nullptr) return -1;
  *slot = SQVResourceName{};
  pt::CopyText(slot->wszName, wanted);
  return static_cast<int32_t>(names.count - 1);
}

// ---------------------------------------------------------------------------
// Device lists

int CQVDS_LimitedResources::ReadDisplays(void* buffer, CQVAgent*) {
  auto* out = static_cast<CQVArrayT<SQVDisplaySummary>*>(buffer);
  out->Clear();
  for (const SQVDisplayResource* d = displays.first; d != nullptr; d = d->next) {
    if (d->bPresent == 0) continue;
    SQVDisplaySummary* slot = out->Append();
    if (slot == nullptr) return -1;
    QVFillDisplaySummary(slot, d->iResource, d->desc, !d->reg.IsFree());
  }
  return 1;
}

int CQVDS_LimitedResources::ReadCameras(void* buffer, CQVAgent*) {
  auto* out = static_cast<CQVArrayT<SQVCameraSummary>*>(buffer);
  out->Clear();
  for (const SQVCameraResource* c = cameras.first; c != nullptr; c = c->next) {
    if (c->bPresent == 0) continue;
    SQVCameraSummary* slot = out->Append();
    if (slot == nullptr) return -1;
    QVFillCameraSummary(slot, c->iResource, c->desc, !c->reg.IsFree());
  }
  return 1;
}

namespace {

// Takes a list written by the enumerating agent over into the stored one. A
// device already known by its key takes the new description (update) and
// keeps its number, and the given entry is dropped; a new one moves in under
// the number of its key (number; negative when the name table cannot grow).
// Devices no longer present are deleted unless registered. The caller's list
// is empty afterwards, unless a number could not be had: then the result is
// -1, the entries not yet moved stay with the caller and nothing is deleted,
// so devices the write did not reach are not taken for gone.
template <typename Resource, typename List, typename KeyOf, typename Update, typename Number>
int TakeOverList(List& stored, List* given, KeyOf keyOf, Update update, Number number) {
  for (Resource* d = stored.first; d != nullptr; d = d->next) d->bPresent = 0;
  for (Resource* e = given != nullptr ? given->first : nullptr; e != nullptr;) {
    Resource* const next = e->next;
    const std::u16string_view key = keyOf(*e);
    Resource* known = nullptr;
    for (Resource* d = stored.first; d != nullptr; d = d->next) {
      if (keyOf(*d) == key) {
        known = d;
        break;
      }
    }
    if (known != nullptr) {
      update(*known, *e);
      known->bPresent = 1;
      given->Remove(e);
    } else {
      const int32_t n = number(*e);
      if (n < 0) return -1;
      given->Unlink(e);
      e->iResource = n;
      e->bPresent = 1;
      stored.PushBack(e);
    }
    e = next;
  }
  for (Resource* d = stored.first; d != nullptr;) {
    Resource* const next = d->next;
    if (d->bPresent == 0 && d->reg.IsFree()) stored.Remove(d);
    d = next;
  }
  return 1;
}

}  // namespace

// Displays are matched by their wide name; the ones of kinds 2 to 4 carry
// their number as their index.
int CQVDS_LimitedResources::WriteDisplays(void* buffer, CQVAgent*) {
  const int r = TakeOverList<SQVDisplayResource>(
      displays, static_cast<SQVDisplayResourceList*>(buffer),
      [](const SQVDisplayResource& d) { return pt::TextOf(d.desc.strDisplayName); },
      [](SQVDisplayResource& known, const SQVDisplayResource& e) { known.desc = e.desc; },
      [this](const SQVDisplayResource& e) { return NumberOf(e.desc.strDisplayName, kQVResNameChars); });
  if (r != 1) return r;
  for (SQVDisplayResource* d = displays.first; d != nullptr; d = d->next) {
    if (d->bPresent != 0 && d->desc.tDeviceClass >= 2 && d->desc.tDeviceClass <= 4) {
      d->desc.iDisplayIndex = d->iResource;
    }
  }
  return 1;
}

// Cameras are matched by their wide path name; a camera already known also
// takes the capture-mode array (a failed copy resets its description).
int CQVDS_LimitedResources::WriteCameras(void* buffer, CQVAgent*) {
  return TakeOverList<SQVCameraResource>(
      cameras, static_cast<SQVCameraResourceList*>(buffer),
      [](const SQVCameraResource& c) { return pt::TextOf(c.desc.wszPath); },
      [](SQVCameraResource& known, const SQVCameraResource& e) {
        known.desc = e.desc;
        if (known.modes.CopyFrom(e.modes) != 1) InitCaptureDeviceDesc(&known.desc);
      },
      [this](const SQVCameraResource& e) { return NumberOf(e.desc.wszPath, kQVResPathChars); });
}

// ---------------------------------------------------------------------------
// Operations on one device

int CQVDS_LimitedResources::DisplayOp(void* buffer, CQVAgent* caller) {
  SQVResourceQuery& q = *static_cast<SQVResourceQuery*>(buffer);
  if (q.tOp < kQVResOpRead || q.tOp > kQVResOpUpdate) return -1;
  SQVDisplayResource* const d = FindDisplay(q.iResource);
  if (d == nullptr) return 0;
  auto* data = static_cast<SQVDisplayResourceData*>(q.data);
  // The agent the request names; the caller itself when it names none.
  CQVAgent* const agent = q.agent != nullptr ? q.agent : caller;
  switch (q.tOp) {
    case kQVResOpRead: {
      if (data == nullptr) return -1;
      data->desc = d->desc;
      data->regParam = d->regParam;
      data->shared = d->shared;
      const uint64_t v0 = data->reg.value0;
      const uint64_t v1 = data->reg.value1;
      data->reg = d->reg;
      data->reg.value0 = v0;
      data->reg.value1 = v1;
      return 1;
    }
    case kQVResOpRegister:
      if (d->bPresent == 0 || data == nullptr) {
        LogPrintf(kRegisterLogVerbosity, 2, "TYP_QV_LIMITRES_PARAM_REGISTER display not available");
        return -1;
      }
      if (d->reg.IsFree()) {
        TakeAgent(d->reg, agent);
      } else if (d->reg.agent != agent) {
        LogPrintf(kRegisterLogVerbosity, 2,
                  "TYP_QV_LIMITRES_PARAM_REGISTER display is registered to another agent (0x%016llx)",
                  AddressOf(d->reg.agent));
        return -1;
      }
      d->regParam = data->regParam;
      return 1;
    case kQVResOpUnregister:
      if (d->reg.IsFree()) return 1;
      if (d->reg.agent != agent) {
        LogPrintf(kRegisterLogVerbosity, 2,
                  "TYP_QV_LIMITRES_PARAM_UNREGISTER display is registered to another agent (0x%016llx)",
                  AddressOf(d->reg.agent));
        return -1;
      }
      d->reg.Reset();
      return 1;
    case kQVResOpQuery:
      if (d->bPresent == 0) return -1;
      if (d->reg.IsFree()) {
        q.iAgentId = -1;
        q.agent = nullptr;
        return 1;
      }
      if (q.bQuery == 0) return -1;
      q.iAgentId = d->reg.iAgentId;
      q.agent = d->reg.agent;
      return 0;
    case kQVResOpSetShared:
      if (data == nullptr) return -1;
      if (!d->reg.IsFree() && q.iAgentId != d->reg.iAgentId) return -1;
      d->shared = data->shared;
      return 1;
    case kQVResOpReadShared:
      if (data == nullptr) return -1;
      data->shared = d->shared;
      return 1;
    case kQVResOpUpdate:
      if (data == nullptr) return 0;
      if ((data->fFlags & kQVResUpdateName) != 0) {
        std::memcpy(d->desc.strDisplayName, data->desc.strDisplayName, sizeof(d->desc.strDisplayName));
      }
      return 1;
    default:
      return -1;
  }
}

int CQVDS_LimitedResources::CameraOp(void* buffer, CQVAgent* caller) {
  SQVResourceQuery& q = *static_cast<SQVResourceQuery*>(buffer);
  const int32_t op = q.tOp;
  if (op != kQVResOpRead && op != kQVResOpRegister && op != kQVResOpUnregister && op != kQVResOpQuery &&
      op != kQVResOpUpdate && op != kQVResOpWriteCaptureMode) {
    return -1;
  }
  SQVCameraResource* const c = FindCamera(q.iResource);
  if (c == nullptr) return 0;
  auto* data = static_cast<SQVCameraResourceData*>(q.data);
  CQVAgent* const agent = q.agent != nullptr ? q.agent : caller;
  switch (op) {
    case kQVResOpRead:
      if (data == nullptr) return -1;
      data->desc = c->desc;
      if (data->modes.CopyFrom(c->modes) != 1) InitCaptureDeviceDesc(&data->desc);
      data->modeRecord = c->modeRecord;
      data->reg = c->reg;
      return 1;
    case kQVResOpRegister:
      if (c->bPresent == 0 || data == nullptr) return -1;
      if (c->reg.IsFree()) {
        TakeAgent(c->reg, agent);
      } else if (c->reg.agent != agent) {
        return -1;
      }
      TakeModeRecord(c->modeRecord, data->modeRecord);
      return 1;
    case kQVResOpUnregister:
      if (c->reg.IsFree()) return 1;
      if (c->reg.agent != agent) return -1;
      c->reg.Reset();
      if (data != nullptr) TakeModeRecord(c->modeRecord, data->modeRecord);
      return 1;
    case kQVResOpQuery:
      if (c->bPresent == 0) return -1;
      if (c->reg.IsFree()) {
        q.iAgentId = -1;
        q.agent = nullptr;
        return 1;
      }
      if (q.bQuery == 0) return -1;
      q.iAgentId = c->reg.iAgentId;
      q.agent = c->reg.agent;
      return 0;
    case kQVResOpUpdate:
      if (data == nullptr) return 0;
      if ((data->fFlags & kQVResUpdateName) != 0) {
        std::memcpy(c->desc.wszName, data->desc.wszName, sizeof(c->desc.wszName));
      }
      if ((data->fFlags & kQVResUpdateModeTable) != 0) {
        std::memcpy(c->modeRecord.modeTable, data->modeRecord.modeTable, sizeof(c->modeRecord.modeTable));
      }
      return 1;
    case kQVResOpWriteCaptureMode:
      if (c->reg.IsFree() || c->reg.agent != agent) return 0;
      if (data == nullptr) return -1;
      TakeModeRecord(c->modeRecord, data->modeRecord);
      return 1;
    default:
      return -1;
  }
}

// ---------------------------------------------------------------------------
// Forgetting an agent

int CQVDS_LimitedResources::ForgetAgent(void* buffer, CQVAgent*) {
  const CQVAgent* const gone = static_cast<const CQVAgent*>(buffer);
  if (gone == nullptr) return 0;
  bool cleared = false;
  for (SQVDisplayResource* d = displays.first; d != nullptr; d = d->next) {
    if (d->reg.IsFree() || d->reg.agent != gone) continue;
    d->reg.Reset();
    d->regParam = SQVDisplayRegParam{};
    d->shared = SQVDisplaySharedRecord{};
    cleared = true;
  }
  for (SQVCameraResource* c = cameras.first; c != nullptr; c = c->next) {
    if (c->reg.IsFree() || c->reg.agent != gone) continue;
    c->reg.Reset();
    cleared = true;
  }
  return cleared ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Life cycle

void CQVDS_LimitedResources::ReleaseAll() {
  displays.Clear();
  cameras.Clear();
  names.Release();
  iPolicy = 4;
}

int CQVDS_LimitedResources::OnDestroyItems() {
  ReleaseAll();
  return 1;
}
