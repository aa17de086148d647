// The creation of the input, output and interface agents a scheduler agent
// uses: cameras, displays, the desktop grab, the file loader and the GUI
// transceivers. Devices can be shared: when the parameter asks for it,
// "MANAGE_RESOURCE" is asked who already serves the device, and that agent is
// linked instead of a second one being made.

#include <string>
#include "core/runtime/base/QVErrorTexts.h"

#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/agents/QVCoreServices.h"
#include "core/runtime/agents/QVDataSet.h"
#include "core/runtime/agents/QVEntityRegistry.h"
#include "core/runtime/params/QVIAPParams.h"
#include "core/runtime/scheduling/QVInputAgentFactory.h"
#include "core/runtime/agents/QVInterOb.h"
#include "core/runtime/scheduling/QVResourceQuery.h"
#include "core/runtime/scheduling/QVSchedulerAgent.h"
#include "platform/text/Format.h"

namespace {

// The display-resource flag of the image and Direct3D displays counts only
// together with the display's own "registered resource" bit.
bool SharesDisplay(int32_t displayResource, const SQVDisplayBlock& display) {
  return displayResource != 0 && (display.fOutOptions & 0x1u) != 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The creation procedure

int CQVSchedulerAgent::LinkResourceHolder(int32_t* id, const SQVInputRecipe& recipe, int32_t* result,
                                          int32_t* error, uint32_t timeoutMs) {
  if (recipe.source == nullptr) {
    QVSetError(error, kQVErrParamMissing);
    return -1;
  }
  SQVResourceQuery query;
  query.bQuery = recipe.holderWanted;
  query.tOp = kQVResOpQuery;
  query.iResource = recipe.resourceIndex;
  query.iAgentId = -1;
  query.agent = nullptr;
  query.data = nullptr;
  int answer = -1;
  if (auto* dataSet = dynamic_cast<CQVDataSet*>(recipe.source)) {
    if (dataSet->LifeState() < 1 || dataSet->Lock(this, 0, timeoutMs) != 1) {
      QVSetError(error, kQVErrNoDataSetAccess);
      return -1;
    }
    // Closed while this agent waited for the hold: nothing to ask.
    if (dataSet->LifeState() < 1) {
      QVSetError(error, kQVErrNoDataSetAccess);
      return -1;
    }
    answer = dataSet->Read(recipe.resourceRequest, &query, this);
    dataSet->Unlock(this, nullptr, 3, 0, 0);
  } else if (auto* subscription = dynamic_cast<CQVIO_Subscribe*>(recipe.source)) {
    answer = QVReadSubscribedDataSet(&query, recipe.resourceRequest, &subscription);
  } else {
    QVSetError(error, kQVErrParamMismatch);
    return -1;
  }
  if (answer == 1) return 1;
  if (answer != 0 || query.iAgentId < 0) {
    QVSetError(error, kQVErrRegisterEntity);
    return -1;
  }
  if (id != nullptr) *id = query.iAgentId;
  // The data set names the holder by a plain pointer; the registry that keeps
  // it alive hands out a counted reference to the same agent, or none when it
  // has gone since.
  CQVEntityRef<CQVAgent> holder;
  SQVEntityRegistry* registry = QVEntityRegistry(core);
  if (registry == nullptr || registry->FindById(&holder, query.iAgentId, nullptr, timeoutMs) != 1 ||
      holder.Get() != query.agent) {
    QVSetError(error, kQVErrRegisterEntity);
    return -1;
  }
  SQVLinkEntry* entry = nullptr;
  int32_t e = 0;
  if (links.Add(&entry, holder.Get(), recipe.linkValue, timeoutMs, &e) != 1 || entry == nullptr) {
    QVSetError(error, e);
    return -1;
  }
  entry->resourceIndex = recipe.resourceIndex;
  QVSetError(error, kQVErrNone);
  *result = recipe.reuseGivesControl ? entry->ownerFlag : 0;
  return 0;
}

int CQVSchedulerAgent::CreateInput(int32_t* id, CQVEntityRef<CQVAgent>* agent, const SQVInputRecipe& recipe,
                                   CQVAgentCreateParam* param, int32_t* error, uint32_t timeoutMs) {
  if (id != nullptr) *id = -1;
  if (agent != nullptr) agent->Reset();
  if (param == nullptr) {
    QVSetError(error, kQVErrParamMissing);
    return -1;
  }
  if (recipe.share) {
    int32_t reused = 0;
    const int checked = LinkResourceHolder(id, recipe, &reused, error, timeoutMs);
    if (checked == 0) return reused;
    if (checked != 1) return -1;
  }
  SQVReplySlot slot;
  if (recipe.activate && slot.Init(this).event == nullptr) {
    QVSetError(error, kQVErrCreateSyncInterface);
    return -1;
  }
  CQVEntityRef<CQVAgent> created = QVNewInputAgent(recipe.typeCode);
  if (!created) {
    QVSetError(error, kQVErrCreateAgent);
    return -1;
  }
  if (NameCreateParam(param, recipe.name, recipe.instanceSuffix) != 1) {
    QVSetError(error, kQVErrParamMismatch);
    return -1;
  }
  // A refusal leaves the agent destroyed; the reference here deletes it.
  if (created->Create(param) != 1) {
    QVSetError(error, param->error);
    return -1;
  }
  // Registers, opens and starts the new agent, then appends its entry.
  SQVLinkEntry* entry = nullptr;
  int32_t e = 0;
  if (links.Add(&entry, created.Get(), recipe.linkValue, timeoutMs, &e) != 1) {
    QVSetError(error, e);
    created->Destroy();
    return -1;
  }
  // 0, or 77 when the agent was linked already; the activation decides.
  QVSetError(error, e);
  if (entry != nullptr) entry->resourceIndex = recipe.entryResourceIndex;
  if (!recipe.activate) {
    if (id != nullptr) *id = created->id;
    if (agent != nullptr) *agent = created;
    return 1;
  }
  // A request that cannot be queued leaves the slot's result at 0; a queue
  // signal that fails is logged by the post itself.
  if (created->LifeState() == 2) created->PostRequest(kQVAgentReqActivateSync, timeoutMs, nullptr, &slot);
  if (slot.Result() != 1) {
    QVSetError(error, kQVErrAgentActivation);
    return -1;
  }
  if (id != nullptr) *id = created->id;
  if (agent != nullptr) *agent = created;
  QVSetError(error, kQVErrNone);
  return 1;
}

int CQVSchedulerAgent::ReplaceRegisteredInput(const char* name, int32_t* error, uint32_t timeoutMs) {
  SQVEntityRegistry* registry = QVEntityRegistry(core);
  CQVEntityRef<CQVEntity> found;
  int32_t e = 0;
  const int r = registry->FindByName(&found, name, &e, timeoutMs);
  if (r != 1) {
    if (r == -2 && e == 21) {
      QVSetError(error, kQVErrAgentNotFound);
      return 0;
    }
    QVSetError(error, kQVErrAreaUnavailable);
    return -1;
  }
  auto* older = dynamic_cast<CQVAgent*>(found.Get());
  if (older == nullptr) {
    QVSetError(error, kQVErrAgentNotFound);
    return 0;
  }
  // Removed under the exclusive lock and stopped: the quit request and a
  // wait, Terminate when it does not end; a thread still running then is
  // abandoned (exit code 76), never killed.
  int32_t stopped = 0;
  const int u = registry->Unregister(older, &stopped, timeoutMs);
  if (u != 1) {
    if (u == -2 && stopped == 22) {
      // Removed meanwhile: whoever removed it ends it.
      QVSetError(error, kQVErrAgentNotFound);
      return 0;
    }
    QVSetError(error, kQVErrAreaUnavailable);
    return -1;
  }
  older->Destroy();
  QVSetError(error, kQVErrNone);
  return 1;
}

// ---------------------------------------------------------------------------
// The members

int CQVSchedulerAgent::CreateGUITransceiver(CQVEntityRef<CQVAgent>* agent, const char* name, int32_t* error,
                                            uint32_t timeoutMs) {
  if (agent != nullptr) agent->Reset();
  SQVEntityRegistry* registry = core != nullptr ? QVEntityRegistry(core) : nullptr;
  if (registry == nullptr || registry->ready != 1) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -1;
  }
  if (name == nullptr || name[0] == '\0') {
    QVSetError(error, kQVErrParamMissing);
    return -1;
  }
  if (ReplaceRegisteredInput(name, error, timeoutMs) == -1) return -1;
  CQVIAP_GUITransceiver param;
  param.valCreate = 0;
  return CreateInput(nullptr, agent, {.typeCode = kQVTypeGUITransceiver, .name = name}, &param, error,
                     timeoutMs);
}

CQVSchedulerAgent::SQVInputRecipe CQVSchedulerAgent::CameraRecipe(int32_t typeCode, const char* name,
                                                                  const CQVIAP_Camera& param,
                                                                  CQVEntity* source) {
  const int32_t device = param.DeviceIndex();
  return {.typeCode = typeCode,
          .name = name,
          .share = param.bShareDevice != 0,
          .resourceRequest = kQVReqCameraResource,
          .resourceIndex = device,
          .source = source,
          .linkValue = param.valCreate,
          .entryResourceIndex = device};
}

CQVSchedulerAgent::SQVInputRecipe CQVSchedulerAgent::DisplayRecipe(int32_t typeCode, const char* name,
                                                                   int32_t display, bool share,
                                                                   CQVEntity* source, int32_t linkValue) {
  return {.typeCode = typeCode,
          .name = name,
          .share = share,
          .resourceRequest = kQVReqDisplayResource,
          .resourceIndex = display,
          .source = source,
          .linkValue = linkValue,
          .entryResourceIndex = display,
          .reuseGivesControl = true};
}

int QVCreateDshCameraAgent(CQVSchedulerAgent* creator, int32_t* id, CQVIAP_Camera* param, CQVEntity* source,
                           int32_t* error, uint32_t timeoutMs) {
  if (id != nullptr) *id = -1;
  if (creator == nullptr || param == nullptr) {
    QVSetError(error, kQVErrParamMissing);
    return -1;
  }
  const int32_t device = param->DeviceIndex();
  const bool share = param->bShareDevice != 0;
  if (share && (source == nullptr || device < 0)) {
    QVSetError(error, kQVErrParamMissing);
    return -1;
  }
  return creator->CreateInput(
      id, nullptr, CQVSchedulerAgent::CameraRecipe(kQVTypeDshCamera, kQVNameDshCamera, *param, source), param,
      error, timeoutMs);
}

int CQVSchedulerAgent::CreateCanonCameraAgent(int32_t* id, CQVIAP_Camera* param, CQVEntity* source,
                                              uint32_t timeoutMs) {
  if (param == nullptr) return CreateInput(id, nullptr, {}, nullptr, nullptr, timeoutMs);
  return CreateInput(id, nullptr, CameraRecipe(kQVTypeCanonCamera, kQVNameCanonCamera, *param, source), param,
                     nullptr, timeoutMs);
}

int CQVSchedulerAgent::CreateNdiCameraAgent(int32_t* id, CQVIAP_Camera* param, CQVEntity* source,
                                            uint32_t timeoutMs) {
  if (param == nullptr) return CreateInput(id, nullptr, {}, nullptr, nullptr, timeoutMs);
  return CreateInput(id, nullptr, CameraRecipe(kQVTypeNdiCamera, kQVNameNdiCamera, *param, source), param,
                     nullptr, timeoutMs);
}

int CQVSchedulerAgent::CreateImgDisplayAgent(int32_t* id, CQVIAP_ImgDisplay* param, CQVEntity* source,
                                             uint32_t timeoutMs) {
  if (param == nullptr) return CreateInput(id, nullptr, {}, nullptr, nullptr, timeoutMs);
  SQVInputRecipe recipe =
      DisplayRecipe(kQVTypeImgDisplay, kQVNameImgDisplay, param->display.iDisplay,
                    SharesDisplay(param->bDisplayResource, param->display), source, param->valCreate);
  // Holder not wanted: a display that another agent holds ends the creation.
  recipe.holderWanted = 0;
  return CreateInput(id, nullptr, recipe, param, nullptr, timeoutMs);
}

int CQVSchedulerAgent::CreateDxDisplayAgent(int32_t* id, CQVIAP_DxDisplay* param, CQVEntity* source,
                                            int32_t holderWanted, int32_t* error, uint32_t timeoutMs,
                                            const char* explicitName) {
  if (param == nullptr) return CreateInput(id, nullptr, {}, nullptr, error, timeoutMs);
  SQVInputRecipe recipe =
      DisplayRecipe(kQVTypeDxDisplay, kQVNameDxDisplay, param->display.iDisplay,
                    SharesDisplay(param->bDisplayResource, param->display), source, param->valCreate);
  if (explicitName != nullptr && explicitName[0] != '\0') {
    recipe.name = explicitName;
    recipe.instanceSuffix = false;
  }
  recipe.holderWanted = holderWanted;
  return CreateInput(id, nullptr, recipe, param, error, timeoutMs);
}

int CQVSchedulerAgent::CreateDeltaDisplayAgent(int32_t* id, CQVIAP_DeltaDisplay* param, CQVEntity* source,
                                               uint32_t timeoutMs) {
  if (param == nullptr) return CreateInput(id, nullptr, {}, nullptr, nullptr, timeoutMs);
  // Its own link value field, not the base part's creation value.
  return CreateInput(id, nullptr,
                     DisplayRecipe(kQVTypeDeltaDisplay, kQVNameDeltaDisplay, param->iDisplay,
                                   param->bDisplayResource != 0, source, param->linkValue),
                     param, nullptr, timeoutMs);
}

int CQVSchedulerAgent::CreateDesktopGrabAgent(int32_t* id, CQVIAP_ImgDesktopGrab* param, CQVEntity* source,
                                              uint32_t timeoutMs) {
  if (param == nullptr) return CreateInput(id, nullptr, {}, nullptr, nullptr, timeoutMs);
  SQVInputRecipe recipe = DisplayRecipe(kQVTypeDesktopGrab, kQVNameDesktopGrab, param->iDisplay,
                                        param->bDisplayResource != 0, source, param->valCreate);
  // A linked grabber reports no control, and a new one is left inactive.
  recipe.reuseGivesControl = false;
  recipe.activate = false;
  return CreateInput(id, nullptr, recipe, param, nullptr, timeoutMs);
}

int CQVSchedulerAgent::CreateFileLoaderAgent(int32_t* id, CQVIAP_FileLoader* param, uint32_t timeoutMs) {
  if (param == nullptr) return CreateInput(id, nullptr, {}, nullptr, nullptr, timeoutMs);
  return CreateInput(id, nullptr,
                     {.typeCode = kQVTypeFileLoader,
                      .name = kQVNameFileLoader,
                      .linkValue = param->valCreate,
                      .activate = false},
                     param, nullptr, timeoutMs);
}
