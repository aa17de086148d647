#pragma once
// The idle scheduler "IDLE" (type code 14): the root scheduler agent of a
// running core. Start-up creates it, registers it first, activates it (19)
// and starts it (23). Its creation has the operating-system information
// agent "IA_OS_INFO" enumerate the machine's devices and then makes the
// core-wide data sets; its start makes its data-set watcher
// "PA_MANAGEDS_IDLE_<n>" (which turns changes of those data sets into
// entries of its inbox) and the GUI service "SA_GUIService". It follows the
// end of every agent of the core (it unregisters it, has every other agent
// release it, deletes it and tells the front end), and its close stops every
// agent of the core.
//
// Waits for other agents' answers never outlive them: an agent that ends or
// a core that aborts answers every request still waiting for it (with 0,
// which counts as a failure here). Threads are never killed: agents that do
// not end in time are abandoned (exit code 76) and finish on their own.

#include <cstdint>
#include <vector>

#include "core/environment/QVAppFrontendData.h"
#include "core/records/datasets/QVDS_ManageIdleSubs.h"
#include "core/records/datasets/QVUMA_BehaviourRequest.h"
#include "core/runtime/base/QVArray.h"
#include "core/runtime/entities/QVAgentTypes.h"
#include "core/runtime/records/QVIdMap.h"
#include "core/runtime/scheduling/QVSchedulerAgent.h"

class CQVIO_Subscribe;
class CQVSA_GUIService;

// The display identity record of the desktop display records: the core's
// IPv4 address (most significant byte first) and six values.
struct SQVDisplayIdentity {
  uint32_t address;
  int32_t values[6];
};
static_assert(sizeof(SQVDisplayIdentity) == 28);

// Fills the record: 0 (record untouched) when value4 or value5 is not
// positive, else 1. The address text is four decimal numbers each followed
// by one separator; a number of 256 or more, a missing number, an empty or
// missing text or a text longer than an address can be gives address 0.
int FillDisplayIdentity(SQVDisplayIdentity* record, int32_t value1, int32_t value2, int32_t value3,
                        int32_t value4, int32_t value5, int32_t value6, const char* addressText);

// Writes one formatted line at the "INFO" level when the configured log
// level is above 0; true when the line was written.
bool LogInfoIfEnabled(const char* format, ...);

// The behaviour type of an ended scheduler agent by its type code;
// kQVBehaviourNone (no message) for the others.
int32_t QVBehaviourTypeOfEndedAgent(int32_t agentTypeCode);
// wParam bit of messages 1035 and 1036: success.
inline constexpr uint64_t kQVBehaviourSuccess = 0x10000;

class CQVSA_IdleScheduler : public CQVSchedulerAgent {
 public:
  // The data sets, in the order of the members below.
  enum EDataSet : int32_t {
    kApp = 0,
    kResource,
    kAbsResource,
    kIntern,
    kActiveSubs,
    kImgCntBoard,
    kContentCache,
    kDevInfoIn,
    kDevInfoOut,
    kProcDesc,
    kDataSetCount
  };

  CQVSA_IdleScheduler();
  ~CQVSA_IdleScheduler() override;

  int32_t dataSetIds[kDataSetCount];
  CQVIO_Subscribe* dataSetSubscriptions[kDataSetCount];
  // Held by the agent registry, not here; null when none.
  CQVSA_GUIService* guiService = nullptr;
  // 0 until a behaviour request of kind 1 was accepted, then its type 1..4.
  int32_t runBehaviour = 0;
  // 1 or 2; handed to the calibration and presentation agents.
  int32_t runMode = 2;
  // The front end's idle option, handed to presenter and calibration agents.
  int32_t frontendOption = 0;
  CQVArrayT<int32_t> pendingUpdates;
  CQVArrayT<SQVUMA_BehaviourRequest> pendingRequests;
  CQVArrayT<SQVAgentReport> pendingHandOvers;
  SQVSubscriptionNodeList pendingBoardOperations;
  SQVSubscriptionNodeList boardEntries;
  CQVArrayT<CQVAgent*> boardConsumers;
  // {image id, live id} pairs that translate compound and presenter ids of
  // saved images and files into the running core's.
  CQVIdMap compoundIdMap;

  // What the front end's start record gave: the idle option (the same as
  // frontendOption) and the agent and channel entries (at most four each).
  int32_t idleOption = 0;
  std::vector<QVRunTimeEnvironement::SQVAppAgentEntry> agentEntries;
  std::vector<QVRunTimeEnvironement::SQVAppChannelEntry> channelEntries;

  // The extra creation step, before the data sets: takes the start record
  // from the CQVSAP_IdleCreate parameter (any other is refused with error
  // 3) and creates "IA_OS_INFO" (an older one is stopped and deleted first),
  // which must answer its start with 1 (else error 53).
  int OnPreCreate(CQVParam* param) override;
  // The eight data sets and the subscriptions to "DEVINFO_IN" and
  // "DEVINFO_OUT"; the start request runs one cycle.
  int OnCreate(CQVParam* param) override;
  // The display and input device lists are rebuilt.
  int OnActivate(uint32_t* error, int64_t a, int64_t b) override;
  // Waiting front-end requests are released with 0, none is run.
  int OnSuspend(uint32_t* error) override;
  // Every agent of the core is stopped and deleted.
  int OnClose(uint32_t timeoutMs) override;
  int OnDestroy() override;
  int HandleRequest(uint32_t* error, int32_t* result, int32_t cycleFlag, int32_t code, void* pointer) override;

  // The start: the watcher replaced, the GUI service made once, step 1.
  // 1, or -1.
  int StartSequence();
  // The ended-agent paths; 1.
  int EndedSchedulerAgent(CQVAgent* agent);
  int EndedInputAgent(CQVAgent* agent);
  int EndedChildAgent(CQVAgent* agent);

  // Seams filled by the display and device lists: 1.
  virtual int BuildOutputDisplayList(int32_t flagA, int32_t flagB);
  virtual int RefreshInputDevices(int32_t flag);
  // The inbox (request 68); a seam until the inbox is processed: 1.
  virtual int ProcessInbox();
  // The device names of the GUI service (request 75); a seam: 1.
  virtual int ApplyDeviceNames(int32_t flag);
  // Forgets an agent in the pending entries and the board.
  void ForgetAgentEntries(CQVAgent* agent);

  // --- The scheduler-agent factory. ---
  // One creator per behaviour agent: the agent's create parameter built from
  // the arguments (and the front-end option, the show-stream setting), the
  // agent constructed, named (the type name, or "<type name>_<n>" with the
  // next instance number, which is also its id), created with this agent as
  // owner, registered in the agent registry and sent activation (3) and
  // start (50). 1 with the agent in *out; -1 with *out empty: an agent that
  // did not get registered is deleted, and the parameter is destroyed on
  // every path.
  int CreateNetworkController(CQVEntityRef<CQVAgent>* out, uint32_t timeoutMs);
  // Only the low six bits of the creation argument select the script; a
  // script file is passed on when one is named.
  int CreateScriptHost(CQVEntityRef<CQVAgent>* out, int32_t createArg, const char* scriptFile, int32_t origin,
                       uint32_t timeoutMs);
  int CreatePresenter(CQVEntityRef<CQVAgent>* out, int32_t createArg, int32_t runMode, uint32_t timeoutMs);
  int CreateNetPresenter(CQVEntityRef<CQVAgent>* out, int32_t createArg, int32_t runMode, int32_t origin,
                         uint32_t timeoutMs);
  int CreateDirectRenderer(CQVEntityRef<CQVAgent>* out, int32_t createArg, uint32_t timeoutMs);
  // The export agent: named with its number only when asked; sent 3 only.
  int CreateCalibCommerce(CQVEntityRef<CQVAgent>* out, int32_t numbered, uint32_t timeoutMs);
  int CreateSingleCalib(CQVEntityRef<CQVAgent>* out, int32_t createArg, int32_t runMode, int32_t origin,
                        uint32_t timeoutMs);
  // optionBlock: the request's 260-byte option block (null: defaults).
  int CreateMultiCalib(CQVEntityRef<CQVAgent>* out, int32_t createArg, int32_t runMode, const void* optionBlock,
                       int32_t origin, uint32_t timeoutMs);
  int CreateScatterCalib(CQVEntityRef<CQVAgent>* out, int32_t createArg, int32_t runMode, int32_t origin,
                         uint32_t timeoutMs);
  int CreateCamBasedCalib(CQVEntityRef<CQVAgent>* out, int32_t createArg, int32_t runMode, int32_t origin,
                          uint32_t timeoutMs);
  int CreateNetCalib(CQVEntityRef<CQVAgent>* out, int32_t createArg, int32_t runMode, int32_t origin,
                     uint32_t timeoutMs);
  int Create3DModelCalib(CQVEntityRef<CQVAgent>* out, int32_t createArg, int32_t runMode, int32_t origin,
                         uint32_t timeoutMs);
  int CreateRoundCaveCalib(CQVEntityRef<CQVAgent>* out, int32_t createArg, int32_t runMode, int32_t origin,
                           uint32_t timeoutMs);
  int Create3DModelTreating(CQVEntityRef<CQVAgent>* out, int32_t createArg, int32_t runMode, int32_t origin,
                            uint32_t timeoutMs);
  int CreateNativeWarpUse(CQVEntityRef<CQVAgent>* out, int32_t createArg, uint32_t timeoutMs);
  // Behaviour 21 from a request of kind 2: 0 when the request does not
  // describe an abstract display; -1 for every failure after that (run mode
  // 1 among them: the source data set is released unchanged); 1 when the
  // agent answered its synchronous activation with 1. That wait also ends
  // (-1) on the core's abort and when the agent's thread ends.
  int CreateAbstractDisplay(CQVEntityRef<CQVAgent>* out, const SQVUMA_BehaviourRequest* request,
                            uint32_t timeoutMs);
  // The script host's Direct3D output "STD_RTT_DISPLAY" on the display of
  // the front-end window (else the first present display that is not a
  // logical one). 1 when it exists or was created, 0 otherwise.
  int CreateStdRuntimeDisplay();
  // 1 when a calibration agent (types 27 to 34) is registered, 0 when none,
  // -1 when the registry is not ready or its lock not obtained.
  int AnyCalibrationRunning();

 private:
  int CreateOSInfoAgent(uint32_t timeoutMs, int32_t* error);
  // The watcher, found among the children by its type code, is stopped and
  // deleted.
  void RemoveWatcher();
  int CreateWatcher();
  int CreateGUIService();
  // The common end: release, request 17 to the others, delete, 1036.
  int FinishEndedAgent(CQVAgent* agent, int32_t behaviourType, int32_t id);
  // Sends a synchronous request with the slot to every open and activated
  // input or process agent (with an owner when ownedOnly) but this one.
  void SendToInputAgents(uint32_t code, SQVReplySlot* slot, bool ownedOnly);
  // Empties the input-agent registry from its head: 1 empty, -1 lock, 0 not
  // ready.
  int StopInputAgents(uint32_t timeoutMs);
  void EmptyPending();
  // Drops the end reports about the agent still queued here.
  void ForgetQueuedReports(CQVAgent* agent);

  // Set once this scheduler made "IA_OS_INFO", until its close stopped the
  // input agents.
  bool osInfoMade_ = false;

  // The common creator's steps 3 to 6 for a built parameter.
  int CreateBehaviourAgent(CQVEntityRef<CQVAgent>* out, CQVEntityRef<CQVAgent> agent, CQVAgentCreateParam* param,
                           const char* typeName, bool numbered, bool start, uint32_t timeoutMs);
};

// Makes a new idle scheduler object (the creator's reference): the factory the
// core state's start-up uses. Registers the classes the idle scheduler makes
// by type code.
CQVSchedulerAgent* QVNewIdleScheduler();
// Registers the classes the idle scheduler makes by type code (once).
void QVRegisterIdleSchedulerClasses();
