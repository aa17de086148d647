// The idle scheduler's factory of behaviour agents.
//
// Every creator builds its parameter on the stack and destroys it on every
// way out; an agent that did not make it into the agent registry is closed
// and deleted before the creator returns, so a failed creation leaves
// nothing behind.

#include <algorithm>
#include <cstring>
#include <new>

#include "core/agents/QVSA_3DModelCalib.h"
#include "core/agents/QVSA_3DModelTreating.h"
#include "core/agents/QVSA_CalibCommerce.h"
#include "core/agents/QVSA_CamBasedCalib.h"
#include "core/agents/QVSA_IdleScheduler.h"
#include "core/agents/QVSA_MultiCalib.h"
#include "core/agents/QVSA_NetCalib.h"
#include "core/agents/QVSA_RoundCaveCalib.h"
#include "core/agents/QVSA_ScatterCalib.h"
#include "core/agents/QVSA_SingleCalib.h"
#include "core/environment/QVCoreState.h"
#include "core/environment/QVSettingsRecords.h"
#include "core/network/QVSA_NetworkController.h"
#include "core/presentation/QVIA_DxDisplay.h"
#include "core/presentation/QVSA_AbstractDisplay.h"
#include "core/presentation/QVSA_DirectRenderer.h"
#include "core/presentation/QVSA_NativeWarpUse.h"
#include "core/presentation/QVSA_NetPresenter.h"
#include "core/presentation/QVSA_Presenter.h"
#include "core/records/datasets/QVDS_LimitedResources.h"
#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/params/QVDx9DisplayParam.h"
#include "core/runtime/agents/QVDataSetLookup.h"
#include "core/runtime/agents/QVQuitAgent.h"
#include "core/runtime/base/QVDataSetRequests.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/formats/QVXmlValues.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/params/QVIAPParams.h"
#include "core/runtime/params/QVSAPParams.h"
#include "core/scripts/QVSA_ScriptHost.h"
#include "platform/kernel/Event.h"
#include "platform/text/Format.h"

namespace {

namespace pk = platform::kernel;

constexpr char kNameNetworkController[] = "SA_NetworkController";
constexpr char kNameScriptHost[] = "SA_SCRIPTHOST";
constexpr char kNamePresenter[] = "SA_PRESENTER";
constexpr char kNameNetPresenter[] = "SA_NETPRESENTER";
constexpr char kNameDirectRenderer[] = "SA_DIRECTRENDERER";
constexpr char kNameCalibCommerce[] = "SA_CalibCommerce";
constexpr char kNameSingleCalib[] = "SA_SINGLECALIB";
constexpr char kNameMultiCalib[] = "SA_MULTICALIB";
constexpr char kNameScatterCalib[] = "SA_SCATTERCALIB";
constexpr char kNameCamBasedCalib[] = "SA_CAMBASEDCALIB";
constexpr char kNameNetCalib[] = "SA_NETCALIB";
constexpr char kName3DModelCalib[] = "SA_3DMODELCALIB";
constexpr char kName3DModelTreating[] = "SA_3DMODELTREATING";
constexpr char kNameNativeWarpUse[] = "SA_NATIVEWARPUSE";
constexpr char kNameRoundCaveCalib[] = "SA_ROUNDCAVECALIB";
constexpr char kNameAbstractDisplay[] = "SA_ABSTRACTDISPLAY";
constexpr char kNameStdRuntimeDisplay[] = "STD_RTT_DISPLAY";

// The creator's parameter is destroyed on every way out.
struct SQVParamGuard {
  CQVAgentCreateParam& param;
  ~SQVParamGuard() { param.Destroy(); }
};

// Request 101 of a stand-in: its part of its GUI channel, delivered empty.
int DeliverEmptyChannelPart(SQVCoreState* core, int32_t channelId, uint32_t timeoutMs) {
  if (core == nullptr) return 0;
  return core->environment.gui.DeliverGUIChannelPart(channelId, channelId, nullptr, 0, timeoutMs) == 1 ? 1 : 0;
}

int32_t ShowStreamFlag() { return QVGetSettingsRecords().debug.bShowStreamDuringCalib != 0 ? 1 : 0; }

// An agent that is not (or no longer) registered: its thread stopped when
// it has one, then closed and deleted with the creator's reference.
void DiscardAgent(CQVEntityRef<CQVAgent>& agent, uint32_t timeoutMs) {
  if (!agent) return;
  if (agent->ThreadAlive()) {
    int32_t error = 0;
    QVQuitAgent(agent.Get(), timeoutMs, &error);
    if (const pk::ThreadHandle t = agent->AbandonedThread()) pk::WaitOne(*t, timeoutMs);
  }
  agent->Destroy();
  agent.Reset();
}

template <class TAgent>
CQVEntityRef<CQVAgent> NewAgent() {
  TAgent* made = new (std::nothrow) TAgent();
  if (made == nullptr) return {};
  return CQVEntityRef<CQVAgent>(CQVEntityRef<TAgent>::Adopt(made));
}

}  // namespace

int CQVSA_IdleScheduler::CreateBehaviourAgent(CQVEntityRef<CQVAgent>* out, CQVEntityRef<CQVAgent> agent,
                                              CQVAgentCreateParam* param, const char* typeName, bool numbered,
                                              bool start, uint32_t timeoutMs) {
  if (out != nullptr) out->Reset();
  if (!agent) return -1;
  // What the stand-ins need of the layers above the runtime.
  QVSetStandInChannelPart(&DeliverEmptyChannelPart);
  QVRegisterStandInDisplayClass();
  if (PrepareCreateParam(this, param, typeName) != 1) {
    DiscardAgent(agent, timeoutMs);
    return -1;
  }
  if (numbered) {
    const std::string named = platform::text::Format("%s_%i", typeName, param->id);
    if (param->SetName(named.c_str()) != 1) {
      DiscardAgent(agent, timeoutMs);
      return -1;
    }
  }
  // A failed Create has destroyed the agent already; only the reference
  // remains to be dropped.
  if (agent->Create(param) != 1) {
    DiscardAgent(agent, timeoutMs);
    return -1;
  }
  int32_t error = kQVErrNone;
  SQVAgentRegistry* registry = core != nullptr ? &core->agents : nullptr;
  if (registry == nullptr || registry->Register(agent.Get(), &error, 0, timeoutMs) != 1) {
    DiscardAgent(agent, timeoutMs);
    return -1;
  }
  if (agent->PostRequest(kQVAgentReqActivate, timeoutMs, nullptr, nullptr) != 1 ||
      (start && agent->PostRequest(kQVAgentReqStart, timeoutMs, nullptr, nullptr) != 1)) {
    // Registered: the registry stops it, then it goes.
    registry->Unregister(agent.Get(), &error, timeoutMs);
    DiscardAgent(agent, timeoutMs);
    return -1;
  }
  if (out != nullptr) *out = std::move(agent);
  return 1;
}

int CQVSA_IdleScheduler::CreateNetworkController(CQVEntityRef<CQVAgent>* out, uint32_t timeoutMs) {
  CQVSAP_NetworkController p;
  const SQVParamGuard guard{p};
  return CreateBehaviourAgent(out, NewAgent<CQVSA_NetworkController>(), &p, kNameNetworkController, false, true,
                              timeoutMs);
}

int CQVSA_IdleScheduler::CreateScriptHost(CQVEntityRef<CQVAgent>* out, int32_t createArg, const char* scriptFile,
                                          int32_t origin, uint32_t timeoutMs) {
  CQVSAP_ScriptHost p;
  const SQVParamGuard guard{p};
  p.fStatus = static_cast<uint32_t>(createArg) & 0x3Fu;
  p.value = origin;
  if (scriptFile != nullptr && scriptFile[0] != '\0') {
    const size_t n = std::strlen(scriptFile);
    if (n >= sizeof p.scriptFile) {
      if (out != nullptr) out->Reset();
      return -1;
    }
    std::memcpy(p.scriptFile, scriptFile, n + 1);
  }
  return CreateBehaviourAgent(out, NewAgent<CQVSA_ScriptHost>(), &p, kNameScriptHost, true, true, timeoutMs);
}

int CQVSA_IdleScheduler::CreatePresenter(CQVEntityRef<CQVAgent>* out, int32_t createArg, int32_t mode,
                                         uint32_t timeoutMs) {
  CQVSAP_Presenter p;
  const SQVParamGuard guard{p};
  p.createArg = createArg;
  p.runMode = mode;
  p.frontendOption = idleOption;
  return CreateBehaviourAgent(out, NewAgent<CQVSA_Presenter>(), &p, kNamePresenter, true, true, timeoutMs);
}

int CQVSA_IdleScheduler::CreateNetPresenter(CQVEntityRef<CQVAgent>* out, int32_t createArg, int32_t mode,
                                            int32_t origin, uint32_t timeoutMs) {
  CQVSAP_NetPresenter p;
  const SQVParamGuard guard{p};
  p.createArg = createArg;
  p.runMode = mode;
  p.frontendOption = origin;
  return CreateBehaviourAgent(out, NewAgent<CQVSA_NetPresenter>(), &p, kNameNetPresenter, true, true, timeoutMs);
}

int CQVSA_IdleScheduler::CreateDirectRenderer(CQVEntityRef<CQVAgent>* out, int32_t createArg,
                                              uint32_t timeoutMs) {
  CQVSAP_DirectRenderer p;
  const SQVParamGuard guard{p};
  p.value = createArg;
  return CreateBehaviourAgent(out, NewAgent<CQVSA_DirectRenderer>(), &p, kNameDirectRenderer, true, true,
                              timeoutMs);
}

int CQVSA_IdleScheduler::CreateCalibCommerce(CQVEntityRef<CQVAgent>* out, int32_t numbered, uint32_t timeoutMs) {
  CQVSAP_CalibCommerce p;
  const SQVParamGuard guard{p};
  return CreateBehaviourAgent(out, NewAgent<CQVSA_CalibCommerce>(), &p, kNameCalibCommerce, numbered != 0, false,
                              timeoutMs);
}

namespace {

// The calibrations with the full set of values.
template <class TParam>
void FillCalib(TParam& p, int32_t createArg, int32_t mode, int32_t frontendOption, int32_t origin) {
  p.fStatus = static_cast<uint32_t>(createArg);
  p.tVariant = mode;
  p.valA = ShowStreamFlag();
  p.valB = frontendOption;
  p.tMode = origin;
}

// The calibrations with creation argument, run mode and origin.
template <class TParam>
void FillShortCalib(TParam& p, int32_t createArg, int32_t mode, int32_t origin) {
  p.fStatus = static_cast<uint32_t>(createArg);
  p.tVariant = mode;
  p.tMode = origin;
}

}  // namespace

int CQVSA_IdleScheduler::CreateSingleCalib(CQVEntityRef<CQVAgent>* out, int32_t createArg, int32_t mode,
                                           int32_t origin, uint32_t timeoutMs) {
  CQVSAP_SingleCalib p;
  const SQVParamGuard guard{p};
  FillCalib(p, createArg, mode, idleOption, origin);
  return CreateBehaviourAgent(out, NewAgent<CQVSA_SingleCalib>(), &p, kNameSingleCalib, true, true, timeoutMs);
}

int CQVSA_IdleScheduler::CreateMultiCalib(CQVEntityRef<CQVAgent>* out, int32_t createArg, int32_t mode,
                                          const void* optionBlock, int32_t origin, uint32_t timeoutMs) {
  CQVSAP_MultiCalib p;
  const SQVParamGuard guard{p};
  FillCalib(p, createArg, mode, idleOption, origin);
  if (optionBlock != nullptr && p.TakeBehaviourOptions(optionBlock, kQVMultiCalibOptionBlockBytes) != 1) {
    if (out != nullptr) out->Reset();
    return -1;
  }
  return CreateBehaviourAgent(out, NewAgent<CQVSA_MultiCalib>(), &p, kNameMultiCalib, true, true, timeoutMs);
}

int CQVSA_IdleScheduler::CreateScatterCalib(CQVEntityRef<CQVAgent>* out, int32_t createArg, int32_t mode,
                                            int32_t origin, uint32_t timeoutMs) {
  CQVSAP_ScatterCalib p;
  const SQVParamGuard guard{p};
  FillShortCalib(p, createArg, mode, origin);
  return CreateBehaviourAgent(out, NewAgent<CQVSA_ScatterCalib>(), &p, kNameScatterCalib, true, true, timeoutMs);
}

int CQVSA_IdleScheduler::CreateCamBasedCalib(CQVEntityRef<CQVAgent>* out, int32_t createArg, int32_t mode,
                                             int32_t origin, uint32_t timeoutMs) {
  CQVSAP_CamBasedCalib p;
  const SQVParamGuard guard{p};
  p.createArg = createArg;
  p.runMode = mode;
  p.origin = origin;
  return CreateBehaviourAgent(out, NewAgent<CQVSA_CamBasedCalib>(), &p, kNameCamBasedCalib, true, true,
                              timeoutMs);
}

int CQVSA_IdleScheduler::CreateNetCalib(CQVEntityRef<CQVAgent>* out, int32_t createArg, int32_t mode,
                                        int32_t origin, uint32_t timeoutMs) {
  CQVSAP_NetCalib p;
  const SQVParamGuard guard{p};
  FillCalib(p, createArg, mode, idleOption, origin);
  return CreateBehaviourAgent(out, NewAgent<CQVSA_NetCalib>(), &p, kNameNetCalib, true, true, timeoutMs);
}

int CQVSA_IdleScheduler::Create3DModelCalib(CQVEntityRef<CQVAgent>* out, int32_t createArg, int32_t mode,
                                            int32_t origin, uint32_t timeoutMs) {
  CQVSAP_3DModelCalib p;
  const SQVParamGuard guard{p};
  FillShortCalib(p, createArg, mode, origin);
  return CreateBehaviourAgent(out, NewAgent<CQVSA_3DModelCalib>(), &p, kName3DModelCalib, true, true, timeoutMs);
}

int CQVSA_IdleScheduler::CreateRoundCaveCalib(CQVEntityRef<CQVAgent>* out, int32_t createArg, int32_t mode,
                                              int32_t origin, uint32_t timeoutMs) {
  CQVSAP_RoundCaveCalib p;
  const SQVParamGuard guard{p};
  FillCalib(p, createArg, mode, idleOption, origin);
  return CreateBehaviourAgent(out, NewAgent<CQVSA_RoundCaveCalib>(), &p, kNameRoundCaveCalib, true, true,
                              timeoutMs);
}

int CQVSA_IdleScheduler::Create3DModelTreating(CQVEntityRef<CQVAgent>* out, int32_t createArg, int32_t mode,
                                               int32_t origin, uint32_t timeoutMs) {
  CQVSAP_3DModelTreating p;
  const SQVParamGuard guard{p};
  FillShortCalib(p, createArg, mode, origin);
  p.value = 1;
  return CreateBehaviourAgent(out, NewAgent<CQVSA_3DModelTreating>(), &p, kName3DModelTreating, true, true,
                              timeoutMs);
}

int CQVSA_IdleScheduler::CreateNativeWarpUse(CQVEntityRef<CQVAgent>* out, int32_t createArg,
                                             uint32_t timeoutMs) {
  CQVSAP_NativeWarpUse p;
  const SQVParamGuard guard{p};
  p.value = createArg;
  return CreateBehaviourAgent(out, NewAgent<CQVSA_NativeWarpUse>(), &p, kNameNativeWarpUse, false, true,
                              timeoutMs);
}

int CQVSA_IdleScheduler::CreateAbstractDisplay(CQVEntityRef<CQVAgent>* out, const SQVUMA_BehaviourRequest* request,
                                               uint32_t timeoutMs) {
  if (out != nullptr) out->Reset();
  CQVSAP_AbstractDisplay p;
  const SQVParamGuard guard{p};
  SQVDisplayOptions description;
  if (request == nullptr || request->tKind != 2 || request->tBehaviour != 21 || request->idSourceDataSet < 0)
    return 0;
  std::memcpy(&description, request->strFileName, sizeof description);
  if (description.size != static_cast<int32_t>(sizeof description) || description.iDisplay < 0) return 0;
  SQVReplySlot slot(this);
  if (!slot.event) return -1;
  const int32_t mode = request->tDisplayRunMode == 1 || request->tDisplayRunMode == 2 ? request->tDisplayRunMode
                                                                                      : runMode;
  // The source's Direct3D output block, read under its shared lock.
  {
    CQVEntityRef<CQVDataSet> source;
    int32_t error = kQVErrNone;
    if (QVLockDataSetById(core, &source, request->idSourceDataSet, this, 0, &error, defaultTimeout) != 1)
      return -1;
    if (mode == 1) {
      source->Unlock(this, nullptr, 0, 0, 0);
      return -1;
    }
    source->Read(kQVReqAbstractDisplayOutput, &p.dx9Param, this);
    source->Unlock(this, nullptr, CQVDataSet::kChangeOtherExclusive, 0, 0);
  }
  SQVDataSource from;
  if (from.Set(request->tOrigin, request->idRequester, request->strSender) == 0) return 0;
  p.value1 = from.bValid;
  p.value2 = from.tSource;
  std::memcpy(p.displayName, from.idString, sizeof p.displayName);
  p.value3 = from.id;
  p.idSourceDataSet = request->idSourceDataSet;
  p.displayParam = request->nDisplayParam;
  p.display = description;
  p.runMode = mode;

  CQVEntityRef<CQVAgent> agent = NewAgent<CQVSA_AbstractDisplay>();
  if (!agent) return -1;
  if (PrepareCreateParam(this, &p, kNameAbstractDisplay) != 1 ||
      p.SetName(platform::text::Format("%s_%i", kNameAbstractDisplay, p.id).c_str()) != 1 ||
      agent->Create(&p) != 1) {
    DiscardAgent(agent, timeoutMs);
    return -1;
  }
  int32_t error = kQVErrNone;
  if (core->agents.Register(agent.Get(), &error, 0, timeoutMs) != 1) {
    DiscardAgent(agent, timeoutMs);
    return -1;
  }
  // The wait ends with the answer; an agent that stops (or a core that
  // aborts, which stops every agent) answers what is still queued with 0.
  if (agent->PostRequest(kQVAgentReqActivateSync, timeoutMs, nullptr, &slot) != 1 || slot.Result() != 1)
    return -1;
  if (out != nullptr) *out = std::move(agent);
  return 1;
}

int CQVSA_IdleScheduler::AnyCalibrationRunning() {
  SQVAgentRegistry* registry = core != nullptr ? &core->agents : nullptr;
  if (registry == nullptr || registry->ready.load() != 1) return -1;
  for (int32_t type = kQVTypeSingleCalib; type <= kQVTypeCamBasedCalib; ++type) {
    if (!QVIsSchedulerAgentType(type)) continue;
    CQVArrayT<int32_t> ids;
    int32_t error = kQVErrNone;
    const int r = registry->ListIdsByType(&ids, type, &error, defaultTimeout);
    if (r == 1 && ids.count > 0) return 1;
    if (r != 1 && error == kQVErrAreaUnavailable) return -1;
  }
  return 0;
}

int CQVSA_IdleScheduler::CreateStdRuntimeDisplay() {
  if (core == nullptr) return 0;
  QVRegisterStandInDisplayClass();
  SQVEntityRegistry& inputs = core->entities;
  if (inputs.ready != 1) return 0;
  {
    const CQVHold hold(inputs.lock, 0, defaultTimeout);
    if (!hold.Held()) return 0;
    if (FindEntityByName(inputs.list, kNameStdRuntimeDisplay) != nullptr) return 1;
  }
  // The first present display that is not a logical one (kinds 2 to 4).
  CQVArrayT<SQVDisplaySummary> displays;
  {
    CQVEntityRef<CQVDataSet> resources;
    int32_t error = kQVErrNone;
    if (QVLockDataSetByName(core, &resources, kQVResourceDataSetName, this, 0, &error, defaultTimeout) != 1)
      return 0;
    const int read = resources->Read(kQVReqDisplayResources, &displays, this);
    resources->Unlock(this, nullptr, 0, 0, 0);
    if (read != 1) return 0;
  }
  const SQVDisplaySummary* chosen = nullptr;
  for (const SQVDisplaySummary& d : displays) {
    if (d.tKind < 2 || d.tKind > 4) {
      chosen = &d;
      break;
    }
  }
  if (chosen == nullptr) return 0;
  CQVIAP_DxDisplay p;
  const SQVParamGuard guard{p};
  SQVDx9DisplayParam dx9;
  if (core->environment.blocks.GetDx9Param(&dx9, defaultTimeout) != 1) InitDx9DisplayParam(dx9);
  SetDx9BgColor(dx9, 0.0f, 0.0f, 0.0f, 0.0f);
  static constexpr float kView[8] = {1.0f, 1.0f, -0.5f, 0.5f, -0.5f, 0.5f, -0.01f, 0.01f};
  std::fill(std::begin(dx9.projection), std::end(dx9.projection), 0.0f);
  std::copy(std::begin(kView), std::end(kView), dx9.projection);
  static_assert(sizeof dx9 <= sizeof p.dx9Param.bytes);
  std::memcpy(p.dx9Param.bytes, &dx9, sizeof dx9);
  p.display.fOutOptions = 16;
  p.display.fWndOptions = 0;
  p.display.iDisplay = chosen->iResource;
  p.display.rWindow[0] = 0;
  p.display.rWindow[1] = 0;
  p.display.rWindow[2] = 640;
  p.display.rWindow[3] = 480;
  p.display.tCompoundKind = 5;
  p.bDisplayResource = 0;
  int32_t id = -1;
  int32_t error = kQVErrNone;
  CreateDxDisplayAgent(&id, &p, nullptr, 1, &error, defaultTimeout, kNameStdRuntimeDisplay);
  if (id < 0) return 0;
  CQVEntityRef<CQVAgent> made;
  return inputs.FindById(&made, id, nullptr, defaultTimeout) == 1 ? 1 : 0;
}
