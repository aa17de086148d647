#pragma once
// The base of every agent that carries one behaviour of the core: the idle
// scheduler "IDLE", the GUI service, the network controller, the script
// host, each calibration and presenter. A scheduler agent is an agent of
// kind 1 with a set of child process agents (its steps), its own request
// loop, the moving of control of the input agents it links, and the reports
// of the end of its behaviour to "IDLE" (8 finished, 10 failed, 15 a child's
// thread crashed).
//
// The behaviour lives in the subclass's HandleRequest and hooks. Create,
// Open, Terminate and Destroy run on the creator's thread before the agent's
// thread starts or after it ends; everything else runs on the agent's own
// thread, which other threads reach only through its request queue.

#include <cstdint>

#include "core/runtime/agents/QVAgent.h"
#include "core/runtime/agents/QVChildAgentSet.h"
#include "core/runtime/agents/QVControlStack.h"
#include "core/runtime/params/QVPAPParams.h"

struct SQVUMA_GUICtrlData;
class CQVIAP_Camera;
class CQVIAP_ImgDisplay;
class CQVIAP_DxDisplay;
class CQVIAP_DeltaDisplay;
class CQVIAP_ImgDesktopGrab;
class CQVIAP_FileLoader;
class CQVSchedulerAgent;

// Creates a DirectShow camera agent for creator (on the creator's thread),
// as the camera members below; errors 5 (also: share flag with a negative
// device index, or no creator), 13, 18, 24, 29, 49, 52, the agent's Create
// error and the linking errors.
int QVCreateDshCameraAgent(CQVSchedulerAgent* creator, int32_t* id, CQVIAP_Camera* param, CQVEntity* source,
                           int32_t* error, uint32_t timeoutMs);

class CQVSchedulerAgent : public CQVAgent {
 public:
  SQVChildAgentSet childSet;

  explicit CQVSchedulerAgent(int32_t typeCodeValue);
  ~CQVSchedulerAgent() override;

  // 1 created; 0 already created (error 10); -1 failed with the error in the
  // parameter (5 no core, 31 child set, 138 a hook threw, or the agent's),
  // the agent destroyed.
  int Create(CQVParam* param) override;
  // 1 open (activation 0, life state 2); -1 failed (the agent terminated).
  int Open(int32_t* error) override;
  // CQVAgent::Suspend, then request 18 to the children: the lower result.
  int Suspend(uint32_t* error) override;
  // Request 17: forgets the agent in the child set and has every child drop
  // it too, then CQVAgent::ReleaseAgent: the lower result (0 without agent).
  int ReleaseAgent(CQVAgent* agent) override;
  // The scheduler loop.
  int Run(int32_t* loopResult, uint32_t* error) override;

  // --- Hooks of the subclasses. ---
  virtual int OnPreCreate(CQVParam* param);
  // Where a subclass creates the GUI transceivers through which the front
  // end exchanges control data with it; not 1 makes Open fail.
  virtual int RegisterGUIControls(int32_t* error);
  // Whether control of the linked input agent may be handed on (request 30):
  // 1 yes, with *keepWaiting (preset 1) telling whether this agent waits for
  // it to come back. The base refuses (-1, *keepWaiting 0).
  virtual int QueryHandOver(int32_t* keepWaiting, int32_t agentId, int32_t* error);
  // Control of the input agent of that link entry was granted (request 5):
  // -1 refuses (the link is released), 0 gives control up again, 1 keeps it.
  // The base returns -1.
  virtual int OnControlGranted(int64_t entryIndex, int64_t reserved);
  // Control of the input agent of that link entry was revoked (request 6);
  // the entry is removed after. The base returns -1.
  virtual int OnControlRevoked(int64_t entryIndex, int64_t reserved);

  // The child named exactly so: 1 (error 0); 0 none (error 22); -1 child set
  // not ready (12) or no name (5).
  int FindChildAgent(CQVEntityRef<CQVAgent>* out, const char* name, int32_t* error);

  // Request 30: hands control of a linked input agent on as the record asks.
  // 1 handed over; 0 refused or only queued (error in the record: 49, or 0
  // when queued); -1 no record, or no controlled link of that id (22).
  int HandOverControl(SQVHandOverRecord* record);
  // Request 5: control of the input agent with that id was granted.
  int TakeControl(int32_t agentId);
  // Request 6: control of the input agent with that id was revoked.
  int DropControl(int32_t agentId);

  // --- Creating the process agents of the steps. ---
  // Each replaces an older child of the same name (stopped and deleted
  // first, whether or not a new one is then made), checks the step's
  // parameters, constructs, creates, opens and starts the new agent and adds
  // it to the child set, inactive until the set starts its children. 1 with
  // the agent in *agent; 0 when the parameters allowed no new agent (only an
  // older one was removed); -1 failed (*agent null). The parameters are the
  // caller's; their base part is filled here (owner: this agent).
  int CreateAddGUIInteractionAgent(CQVEntityRef<CQVAgent>* agent, const char* name, int32_t mode,
                                   int32_t first, int32_t second, int32_t third, uint32_t timeoutMs);
  int CreateAutoBrightAgent(CQVEntityRef<CQVAgent>* agent, const char* name, CQVPAP_AutoBright* param,
                            uint32_t timeoutMs);
  int CreateAutoThresholdAgent(CQVEntityRef<CQVAgent>* agent, const char* name, CQVPAP_AutoThreshold* param,
                               uint32_t timeoutMs);
  int CreateCalibDevSelAgent(CQVEntityRef<CQVAgent>* agent, const char* name, int32_t idA, int32_t idB,
                             int32_t value, const int64_t* value64, uint32_t timeoutMs);
  int Create3DCalibDevSelAgent(CQVEntityRef<CQVAgent>* agent, const char* name, int32_t mode, int32_t first,
                               int32_t second, int32_t third, uint32_t timeoutMs);
  int CreateRemoteCoreSelAgent(CQVEntityRef<CQVAgent>* agent, const char* name, int32_t idA, int32_t idB,
                               int32_t value, int32_t mode, int32_t last, uint32_t timeoutMs);
  int CreateCalibCommerceTaskAgent(CQVEntityRef<CQVAgent>* agent, const SQVUMA_GUICtrlData* controlData,
                                   int32_t first, int32_t second, uint32_t timeoutMs);
  int CreateCalibHelperAgent(CQVEntityRef<CQVAgent>* agent, const char* name, CQVPAP_CalibHelper* param,
                             uint32_t timeoutMs);
  // Reports errors: 0, 5, 12, 13, 22, 49, 51, 77 or the agent's own.
  int CreateCalibDevConcAgent(CQVEntityRef<CQVAgent>* agent, const char* name, CQVPAP_CalibDevConc* param,
                              int32_t* error, uint32_t timeoutMs);
  int CreateManualMPAdjustAgent(CQVEntityRef<CQVAgent>* agent, CQVPAP_ManualMPAdjust* param,
                                uint32_t timeoutMs);
  int CreateNetManualMPAdjustAgent(CQVEntityRef<CQVAgent>* agent, const char* name,
                                   CQVPAP_NetManualMPAdjust* param, uint32_t timeoutMs);
  int CreateEstimateGeomAgent(CQVEntityRef<CQVAgent>* agent, const char* name, CQVPAP_EstimateGeom* param,
                              uint32_t timeoutMs);
  int CreateEstimateColorAgent(CQVEntityRef<CQVAgent>* agent, const char* name, CQVPAP_EstimateColor* param,
                               uint32_t timeoutMs);
  int CreateBubbleInspectAgent(CQVEntityRef<CQVAgent>* agent, CQVPAP_BubbleInspect* param,
                               uint32_t timeoutMs);
  int CreateQVCorrectionAgent(CQVEntityRef<CQVAgent>* agent, const char* name, CQVPAP_QVCorrection* param,
                              uint32_t timeoutMs);
  int CreateQVNetCorrectionAgent(CQVEntityRef<CQVAgent>* agent, const char* name,
                                 CQVPAP_QVNetCorrection* param, uint32_t timeoutMs);
  // Reports errors as the device concurrence, 13 also for a failed check
  // (result 0), 29 when the agent object could not be constructed.
  int Create3DModelComputationAgent(CQVEntityRef<CQVAgent>* agent, CQVPAP_3DModelComputation* param,
                                    int32_t* error, uint32_t timeoutMs);

  // --- Creating the input, output and interface agents. ---
  // Each runs on this agent's thread. *id receives -1 first and the agent's
  // id on success. When the parameter asks to share the device, the source
  // ("MANAGE_RESOURCE" or a subscription to it) is asked first who holds it,
  // and a holder is linked instead of creating a second agent. Otherwise the
  // agent is constructed from its registered class, named "<type name>_<n>",
  // created, registered in the core's registry of input agents, opened,
  // started, linked to this agent and (but the desktop grab and the file
  // loader) activated with request 19. An activation not answered with 1
  // leaves the agent registered and linked (error 52). The parameter stays
  // the caller's; its base part is filled here (owner: this agent).
  //
  // Replaces an agent registered under exactly that name (stopped, deleted,
  // error 0; none: error 22 and the creation goes on), then creates a
  // transceiver named "<name>_<n>". 1 with the agent in *agent; -1 (*agent
  // null) with error 12 (registry of input agents not ready), 5 (no name),
  // 17 (registry lock), 13, 24, 29, 52, the agent's Create error or the
  // linking errors (43, 51, 12, 5).
  int CreateGUITransceiver(CQVEntityRef<CQVAgent>* agent, const char* name, int32_t* error,
                           uint32_t timeoutMs);
  // 1 created; 0 linked to the agent that holds the device; -1 failed.
  int CreateCanonCameraAgent(int32_t* id, CQVIAP_Camera* param, CQVEntity* source, uint32_t timeoutMs);
  int CreateNdiCameraAgent(int32_t* id, CQVIAP_Camera* param, CQVEntity* source, uint32_t timeoutMs);
  // 1 created; 1 or 0 linked to the holder (1 when this agent controls it);
  // -1 failed. The image display never takes a held display (-1).
  int CreateImgDisplayAgent(int32_t* id, CQVIAP_ImgDisplay* param, CQVEntity* source, uint32_t timeoutMs);
  // As the image display, with the caller's choice whether a held display is
  // shared (holderWanted 1) or refused; named explicitName as given when it
  // is not empty. Errors 0, 5, 13, 18, 24, 29, 49, 52, the agent's Create
  // error and the linking errors (51 also when the name is already
  // registered).
  int CreateDxDisplayAgent(int32_t* id, CQVIAP_DxDisplay* param, CQVEntity* source, int32_t holderWanted,
                           int32_t* error, uint32_t timeoutMs, const char* explicitName = nullptr);
  // As the image display; a held display is shared. The link value comes
  // from the parameter's own field.
  int CreateDeltaDisplayAgent(int32_t* id, CQVIAP_DeltaDisplay* param, CQVEntity* source, uint32_t timeoutMs);
  // Not activated. 1 created (or already linked); 0 linked to the holder;
  // -1 failed. The link entry keeps the display index.
  int CreateDesktopGrabAgent(int32_t* id, CQVIAP_ImgDesktopGrab* param, CQVEntity* source,
                             uint32_t timeoutMs);
  // No device check, not activated. 1 created; -1 failed (also for a null
  // parameter).
  int CreateFileLoaderAgent(int32_t* id, CQVIAP_FileLoader* param, uint32_t timeoutMs);

 protected:
  // Prepares a create parameter for an agent this scheduler makes, named
  // name, or "name_id" with the instance suffix. 1, or 0 when it cannot be.
  int NameCreateParam(CQVAgentCreateParam* param, const char* name, bool instanceSuffix);
  // Terminate: stops the children; when open, suspends an active agent and
  // runs OnClose; then CQVAgent's close.
  int DoTerminate(uint32_t timeoutMs) override;
  // Life state 0, OnDestroy, the children stopped, the child set not ready,
  // then CQVAgent's destroy.
  int DoDestroy() override;

  // --- The agent loop on the scheduler column. ---
  uint8_t RequestKind() const override;
  // Reports go to "IDLE": kQVAgentReqSchedulerFinished,
  // kQVAgentReqSchedulerFailed.
  void ReportFinished(int32_t value) override;
  void ReportFailure(int32_t value, int32_t suspendFirst) override;
  // "IDLE" itself keeps the loop's error as its result and quits.
  void ReportLoopFailure(int32_t value, uint32_t error, int32_t suspendFirst) override;
  // Step and result value back to 0 (told to the agent registry).
  void ResetWorkSteps() override;
  // The abstract display hands a closed input to its handler; "IDLE"
  // ignores it; every other scheduler agent fails with error 67.
  void OnDataSetClosed(CQVIO_Subscribe* subscription, uint32_t* error) override;
  // The scheduler agents' own requests: control granted and revoked, the
  // end reports (only "IDLE" takes them), the release (answered before its
  // report), the hand-over and the control check, a child's crash (reported
  // in either state) and a given-up control (marked in either state); the
  // rest as every agent.
  bool DispatchRequest(int32_t code, void* pointer, int32_t extra, int32_t* loopResult,
                       uint32_t* error) override;

 private:
  // How one creation of a process agent names and checks its child.
  struct SQVStepRecipe {
    int32_t typeCode;
    // The child it replaces, and the name (or the base of a "%s_%i" name)
    // the new child gets.
    const char* replacedName;
    const char* name;
    bool instanceSuffix;
    bool checkPassed;
    // The error for a check that failed (the 3D-model computation's 13).
    int32_t checkError;
  };
  int CreateStep(CQVEntityRef<CQVAgent>* agent, const SQVStepRecipe& recipe, CQVAgentCreateParam* param,
                 int32_t* error, uint32_t timeoutMs);
  // Unlinks an older child and stops and deletes it. False when it stayed
  // listed (the set's lock was not obtained).
  bool ReplaceChild(CQVAgent* child, uint32_t timeoutMs);

  friend int QVCreateDshCameraAgent(CQVSchedulerAgent* creator, int32_t* id, CQVIAP_Camera* param,
                                    CQVEntity* source, int32_t* error, uint32_t timeoutMs);
  // How one creation of an input, output or interface agent checks its
  // device and names, links and activates the agent.
  struct SQVInputRecipe {
    int32_t typeCode = -1;
    // The type name (base of the "<name>_<n>" name), or a name used as is.
    const char* name = nullptr;
    bool instanceSuffix = true;
    // The device check runs only when share is set.
    bool share = false;
    int32_t holderWanted = 1;
    // 18 displays, 19 input devices.
    uint32_t resourceRequest = 0;
    int32_t resourceIndex = -1;
    CQVEntity* source = nullptr;
    // The link value of this agent's link entry.
    int32_t linkValue = 0;
    // The resource index of a new agent's link entry.
    int32_t entryResourceIndex = -1;
    // A linked holder gives the entry's control flag (displays) or 0.
    bool reuseGivesControl = false;
    bool activate = true;
  };
  // Every camera kind shares its device the same way: by index, through the
  // camera resource request.
  // Every display kind shares its display by index, through the display
  // resource request; a holder it links gives the entry's control flag.
  static SQVInputRecipe DisplayRecipe(int32_t typeCode, const char* name, int32_t display, bool share,
                                      CQVEntity* source, int32_t linkValue);
  static SQVInputRecipe CameraRecipe(int32_t typeCode, const char* name, const CQVIAP_Camera& param,
                                     CQVEntity* source);
  int CreateInput(int32_t* id, CQVEntityRef<CQVAgent>* agent, const SQVInputRecipe& recipe,
                  CQVAgentCreateParam* param, int32_t* error, uint32_t timeoutMs);
  // Asks the source who holds the recipe's device. 1 free; 0 the holder is
  // linked (its id in *id, what the creation returns in *result); -1 failed.
  int LinkResourceHolder(int32_t* id, const SQVInputRecipe& recipe, int32_t* result, int32_t* error,
                         uint32_t timeoutMs);
  // Removes an agent registered in the core's registry of input agents under
  // exactly that name, stops and deletes it. 1 replaced (error 0), 0 none
  // (22), -1 the registry lock was not obtained (17).
  int ReplaceRegisteredInput(const char* name, int32_t* error, uint32_t timeoutMs);

  // The loop's parts.
  bool IsIdle() const;
  // The idle scheduler cannot report to itself: it keeps the error as its
  // result and quits.
  void QuitWithResult(int32_t value);
  // Sets the hand-over mark of the link entry of that input agent.
  void MarkGivenUp(int32_t agentId);
  // Request 31: 1 / 0 whether this agent controls the linked input agent,
  // -1 without such a link.
  int CheckControl(int32_t agentId);
  // Request 30 to the input agent of a link entry, sent as this agent.
  int SendHandOver(const SQVLinkEntry& entry, SQVHandOverRecord* record);
  // Releases the link after a refused or failed grant.
  void ReleaseLink(int64_t index);
};
