#pragma once
// The idle scheduler "IDLE" (type code 14): the root scheduler agent that
// start-up creates, registers first, activates and starts, and below which
// every behaviour of the core runs. It receives the end reports of the other
// scheduler agents.
//
// This is its first form: it keeps the front end's idle option and entries,
// answers its activation (19) and its start (23) with 1, and accepts the end
// reports. Creating scheduler agents by type name, the front-end data set
// "APP" with its behaviour requests, the operating-system information agent
// and the GUI service come with the rest of its subsystem.

#include <cstdint>
#include <vector>

#include "core/environment/QVAppFrontendData.h"
#include "core/records/datasets/QVUMA_BehaviourRequest.h"
#include "core/runtime/scheduling/QVSchedulerAgent.h"

class CQVSA_IdleScheduler : public CQVSchedulerAgent {
 public:
  CQVSA_IdleScheduler();
  ~CQVSA_IdleScheduler() override;

  // What the front end's start record gave: the idle option and the agent
  // and channel entries for the front-end data set (at most four each).
  int32_t idleOption = 0;
  std::vector<QVRunTimeEnvironement::SQVAppAgentEntry> agentEntries;
  std::vector<QVRunTimeEnvironement::SQVAppChannelEntry> channelEntries;

  // Takes the start record from the CQVSAP_IdleCreate parameter; any other
  // parameter is refused (error 3).
  int OnPreCreate(CQVParam* param) override;
  // Arms the start trigger: a start request (23) runs one processing cycle.
  int OnActivate(uint32_t* error, int64_t a, int64_t b) override;
  // The processing cycle of a start and the end reports of scheduler agents
  // are handled with 1.
  int HandleRequest(uint32_t* error, int32_t* result, int32_t cycleFlag, int32_t code,
                    void* pointer) override;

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
  // The run mode handed to calibration and presentation agents when the
  // request names none (1 or 2).
  int32_t runMode = 2;

 private:
  // The common creator's steps 3 to 6 for a built parameter.
  int CreateBehaviourAgent(CQVEntityRef<CQVAgent>* out, CQVEntityRef<CQVAgent> agent, CQVAgentCreateParam* param,
                           const char* typeName, bool numbered, bool start, uint32_t timeoutMs);
};

// Makes a new idle scheduler object (the creator's reference): the factory the
// core state's start-up uses.
CQVSchedulerAgent* QVNewIdleScheduler();
