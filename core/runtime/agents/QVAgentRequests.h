#pragma once
// The agent requests: every code the runtime sends, routes or acts on, one
// row each with the system's number, its name and the rules the request
// loops apply to it. Code and tests say the name; the loops look the row up
// once per request (QVAgentRequestRule) instead of spelling the rules out.
//
// Codes not listed here belong to the derived agents that define them.
// Such a code up to 44 is taken by no kind (answered -1 when it carries a
// reply slot); from 45 up it reaches the handler of every kind, but only
// while the agent is active.

#include <array>
#include <cstddef>
#include <cstdint>

// The kinds of agent whose loops take requests, as bits of a row's kinds.
enum EQVAgentRequestKind : uint8_t {
  kQVReqKindActive = 1,     // input agents (cameras, displays, loaders)
  kQVReqKindPassive = 2,    // the front-end transceiver
  kQVReqKindProcess = 4,    // one step of a scheduler agent
  kQVReqKindScheduler = 8,  // one behaviour ("IDLE" among them)
};

// Column values, named so that a row reads as a sentence.
namespace qv_req {
inline constexpr uint8_t kNone = 0;
inline constexpr uint8_t kInput = kQVReqKindActive | kQVReqKindPassive;
inline constexpr uint8_t kAgents = kQVReqKindActive | kQVReqKindPassive | kQVReqKindProcess;
inline constexpr uint8_t kAll = kAgents | kQVReqKindScheduler;
inline constexpr uint8_t kA = kQVReqKindActive;
inline constexpr uint8_t kAS = kQVReqKindActive | kQVReqKindScheduler;
inline constexpr uint8_t kInputS = kInput | kQVReqKindScheduler;
inline constexpr uint8_t kS = kQVReqKindScheduler;
// Reply slot: synchronous requests carry one and block their sender.
inline constexpr bool kAsync = false;
inline constexpr bool kSync = true;
// Whether the handler needs the agent active (activation 2).
inline constexpr bool kAnyState = false;
inline constexpr bool kActive = true;
// Further rules (bits).
inline constexpr uint8_t kPlain = 0;
// Re-queued to the agent itself (5 ms apart) while its busy flag is set.
inline constexpr uint8_t kDefersWhileBusy = 1;
// The same, for scheduler agents only.
inline constexpr uint8_t kSchedulerDefersWhileBusy = 2;
// The handler's result answers the slot unless it is negative (otherwise
// the lower of result and return value answers).
inline constexpr uint8_t kKeepsAnswer = 4;
// An end report: the first of an activation is posted, later ones only
// update the reporter's result value.
inline constexpr uint8_t kEndReport = 8;
}  // namespace qv_req

// clang-format off
// X(code, name, kinds that take it, reply slot, needs the agent active,
//   answer while inactive, further rules)
// The answer while inactive applies to synchronous requests that need the
// agent active; 34 and 35 also write an error into their payload then.
#define QV_AGENT_REQUESTS(X)                                                                                   \
  /* The loop ends and the thread closes the agent. */                                                        \
  X(0, Quit, kAll, kAsync, kAnyState, 0, kPlain)                                                             \
  /* An input agent without controller reports itself finished. */                                            \
  X(1, CheckOwner, kInput, kAsync, kAnyState, 0, kPlain)                                                     \
  X(2, Suspend, kAll, kAsync, kAnyState, 0, kPlain)                                                          \
  X(3, Activate, kAll, kAsync, kAnyState, 0, kPlain)                                                         \
  /* Control of the input agent whose id is the pointer was granted / revoked. */                            \
  X(5, ControlGranted, kS, kAsync, kAnyState, 0, kPlain)                                                     \
  X(6, ControlRevoked, kS, kAsync, kAnyState, 0, kPlain)                                                     \
  /* End reports to "IDLE" about the agent in the pointer. */                                                 \
  X(8, SchedulerFinished, kS, kAsync, kActive, 0, kEndReport)                                                \
  X(9, InputFinished, kS, kAsync, kActive, 0, kEndReport)                                                    \
  X(10, SchedulerFailed, kS, kAsync, kActive, 0, kEndReport)                                                 \
  X(11, InputFailed, kS, kAsync, kActive, 0, kEndReport)                                                     \
  X(13, SchedulerCrashed, kS, kAsync, kActive, 0, kEndReport)                                                \
  X(14, InputCrashed, kS, kAsync, kActive, 0, kEndReport)                                                    \
  X(15, ChildCrashed, kS, kAsync, kActive, 0, kEndReport)                                                    \
  /* The slot's sender no longer uses the receiver. */                                                        \
  X(17, Release, kAll, kSync, kAnyState, 0, kPlain)                                                          \
  X(18, SuspendSync, kAll, kSync, kAnyState, 0, kPlain)                                                      \
  X(19, ActivateSync, kAll, kSync, kAnyState, 0, kPlain)                                                     \
  /* Subscribe to the data sets of the payload (a CQVAgentCreateParam). */                                    \
  X(20, Subscribe, kAll, kSync, kAnyState, 0, kPlain)                                                        \
  /* Drop every subscription to data sets of the slot's sender. */                                            \
  X(21, UnsubscribeSender, kAll, kSync, kAnyState, 0, kPlain)                                                \
  /* Install or remove the forward entry of the payload. */                                                   \
  X(22, ToggleForward, kAll, kSync, kAnyState, 0, kPlain)                                                    \
  /* Start a processing cycle, answered when it ends (50 without slot). */                                    \
  X(23, StartSync, kAll, kSync, kActive, 0, kDefersWhileBusy)                                                \
  /* Stop and cancel the behaviour (52 and 53 without slot). */                                               \
  X(24, StopSync, kAll, kSync, kActive, 0, kDefersWhileBusy | kKeepsAnswer)                                  \
  X(25, CancelSync, kAll, kSync, kActive, 0, kDefersWhileBusy | kKeepsAnswer)                                \
  /* Set the period from the int32 the payload points to (then 108). */                                      \
  X(26, SetPeriod, kInput, kSync, kAnyState, 0, kPlain)                                                      \
  /* A display agent's size, into the payload. */                                                             \
  X(27, DisplaySize, kInputS, kSync, kActive, 0, kPlain)                                                     \
  /* A display agent's four-corner adjustment. */                                                             \
  X(28, AdjustCorners, kAS, kSync, kActive, 0, kPlain)                                                       \
  /* An edited marker point for a display agent. */                                                           \
  X(29, EditMarker, kA, kSync, kActive, 0, kPlain)                                                           \
  /* Hand over control of an input agent; payload SQVHandOverRecord. */                                       \
  X(30, HandOver, kInputS, kSync, kAnyState, 0, kPlain)                                                      \
  /* Whether the receiver controls the input agent whose id the payload holds (then 62 or 61). */             \
  X(31, CheckControl, kS, kSync, kAnyState, 0, kPlain)                                                       \
  /* Render a model view; payload SQVModelRenderRequest. */                                                   \
  X(32, RenderModel, kA, kSync, kActive, 0, kPlain)                                                          \
  /* Publish the current state into the shared data sets. */                                                  \
  X(33, PublishState, kAll, kSync, kActive, 1, kPlain)                                                       \
  /* Configure direct rendering; inactive: error 10 in the payload's head. */                                 \
  X(34, DirectRenderConfig, kS, kSync, kActive, 0, kPlain)                                                   \
  /* Render directly; inactive: error 9 in the payload record. */                                             \
  X(35, DirectRender, kA, kSync, kActive, -1, kPlain)                                                        \
  /* Displays or devices changed, answered after the receiver has taken it in. */                             \
  X(36, ChangedSync, kS, kSync, kActive, 1, kSchedulerDefersWhileBusy)                                       \
  /* A command for the behaviour; the payload is handed to it. */                                             \
  X(37, Command, kS, kSync, kActive, 0, kPlain)                                                              \
  /* A camera's current capture mode, into the payload. */                                                    \
  X(38, CaptureMode, kA, kSync, kActive, 0, kPlain)                                                          \
  /* The outcome of a behaviour request, back to the agent that asked. */                                     \
  X(39, RequestOutcome, kS, kSync, kActive, 0, kPlain)                                                       \
  /* Fill the control data of the payload. */                                                                 \
  X(40, FillCtrlData, kS, kSync, kActive, 0, kPlain)                                                         \
  /* The script host: execute or abort a script. */                                                           \
  X(41, ScriptControl, kS, kSync, kActive, 0, kPlain)                                                        \
  /* A control-data record for a remote core. */                                                              \
  X(42, RemoteCtrlData, kS, kSync, kActive, 0, kPlain)                                                       \
  /* Read the period into the int32 the payload points to. */                                                 \
  X(43, GetPeriod, kA, kSync, kAnyState, 0, kPlain)                                                          \
  /* Hold (or free) the display configuration. */                                                             \
  X(44, DisplayConfigHold, kA, kSync, kActive, 0, kPlain)                                                    \
  /* End reports of a process agent (in the pointer) to its owner. */                                         \
  X(46, StepFinished, kAll, kAsync, kActive, 0, kEndReport)                                                  \
  X(47, StepFailed, kAll, kAsync, kActive, 0, kEndReport)                                                    \
  X(48, StepCrashed, kAll, kAsync, kActive, 0, kEndReport)                                                   \
  X(50, Start, kAll, kAsync, kActive, 0, kDefersWhileBusy)                                                   \
  /* The behaviour's settings changed. */                                                                     \
  X(51, SettingsChanged, kAll, kAsync, kActive, 0, kDefersWhileBusy)                                         \
  X(52, Stop, kAll, kAsync, kActive, 0, kDefersWhileBusy | kKeepsAnswer)                                     \
  X(53, Cancel, kAll, kAsync, kActive, 0, kDefersWhileBusy | kKeepsAnswer)                                   \
  /* An item of the behaviour ended or failed. */                                                             \
  X(54, ItemEnded, kAll, kAsync, kActive, 0, kDefersWhileBusy)                                               \
  /* A subscribed data set changed; pointer: the subscription (with its hand-over hold). */                   \
  X(55, DataSetChanged, kAll, kAsync, kActive, 0, kPlain)                                                    \
  /* A GUI data set that another writer changed (pointer: its id), to its owner. */                           \
  X(56, GUIDataChanged, kAll, kAsync, kActive, 0, kPlain)                                                    \
  /* A remote-core mirror has news for its observer (pointer: the mirror's id); look again (the same). */    \
  X(57, RemoteCoreChanged, kAll, kAsync, kActive, 0, kPlain)                                                 \
  X(58, RemoteCoreRecheck, kAll, kAsync, kActive, 0, kPlain)                                                 \
  /* A subscribed data set closed; pointer: the subscription's id. */                                         \
  X(59, DataSetClosed, kAll, kAsync, kActive, 0, kPlain)                                                     \
  /* The agent whose id is the pointer has ended. */                                                          \
  X(60, AgentEnded, kAll, kAsync, kActive, 0, kPlain)                                                        \
  /* The receiver does not control / controls the input agent whose id is the pointer. */                     \
  X(61, ControlNotHeld, kAll, kAsync, kActive, 0, kPlain)                                                    \
  X(62, ControlHeld, kAll, kAsync, kActive, 0, kPlain)                                                       \
  /* The receiver gave control of that input agent up (it may get it back). */                                \
  X(63, ControlGivenUp, kAll, kAsync, kActive, 0, kPlain)                                                    \
  /* A release continues in the handler (no pointer); the loop's own. */                                      \
  X(64, ReleaseContinues, kAll, kAsync, kActive, 0, kPlain)                                                  \
  /* Display agents: render a frame; window metrics changed. */                                               \
  X(65, RenderFrame, kAll, kAsync, kActive, 0, kPlain)                                                       \
  X(66, WindowMetrics, kAll, kAsync, kActive, 0, kPlain)                                                     \
  /* The desktop displays / device names or compound data sets changed. */                                    \
  X(86, DesktopChanged, kAll, kAsync, kActive, 0, kSchedulerDefersWhileBusy)                                 \
  X(87, DevicesChanged, kAll, kAsync, kActive, 0, kSchedulerDefersWhileBusy)                                 \
  /* A presenter takes its pending start parameters. */                                                       \
  X(88, TakeStartParams, kAll, kAsync, kActive, 0, kSchedulerDefersWhileBusy)                                \
  /* Agent registry notices to observers (pointer: the observed id); also the wParam of message 1070. */       \
  X(102, AgentChanged, kAll, kAsync, kActive, 0, kPlain)                                                     \
  X(103, AgentUnregistered, kAll, kAsync, kActive, 0, kPlain)                                                \
  X(104, AgentUnregisteredEnded, kAll, kAsync, kActive, 0, kPlain)                                           \
  X(105, AgentEventAdded, kAll, kAsync, kActive, 0, kPlain)                                                  \
  /* The period was changed (after 26, no pointer); the loop's own. */                                        \
  X(108, PeriodChanged, kAll, kAsync, kActive, 0, kPlain)                                                    \
  /* Display agents: update the scene (extra: what changed). */                                               \
  X(110, DisplayUpdate, kAll, kAsync, kActive, 0, kPlain)                                                    \
  /* The idle request of a loop wait that timed out; also an empty queue slot. */                             \
  X(112, Idle, kAll, kAsync, kActive, 0, kPlain)
// clang-format on

enum EQVAgentRequest : int32_t {
#define QV_AGENT_REQUEST_ENUM(code, name, kinds, sync, active, inactiveAnswer, rules) \
  kQVAgentReq##name = code,
  QV_AGENT_REQUESTS(QV_AGENT_REQUEST_ENUM)
#undef QV_AGENT_REQUEST_ENUM
};

struct SQVAgentRequestRule {
  int32_t code = -1;
  const char* name = nullptr;
  uint8_t kinds = qv_req::kNone;
  bool sync = false;
  bool needsActive = false;
  int8_t inactiveAnswer = 0;
  uint8_t rules = qv_req::kPlain;

  constexpr bool TakenBy(uint8_t kind) const { return (kinds & kind) != 0; }
  constexpr bool DefersWhileBusy(uint8_t kind) const {
    return (rules & qv_req::kDefersWhileBusy) != 0 ||
           ((rules & qv_req::kSchedulerDefersWhileBusy) != 0 && kind == kQVReqKindScheduler);
  }
  constexpr bool KeepsAnswer() const { return (rules & qv_req::kKeepsAnswer) != 0; }
  constexpr bool IsEndReport() const { return (rules & qv_req::kEndReport) != 0; }
};

namespace qv_req {

inline constexpr SQVAgentRequestRule kRows[] = {
#define QV_AGENT_REQUEST_ROW(code, name, kinds, sync, active, inactiveAnswer, rules) \
  {code, #name, kinds, sync, active, inactiveAnswer, rules},
    QV_AGENT_REQUESTS(QV_AGENT_REQUEST_ROW)
#undef QV_AGENT_REQUEST_ROW
};

inline constexpr int32_t kLastListed = 112;
// One row per code, in the order of the codes.
constexpr bool RowsAscend() {
  for (size_t r = 1; r < std::size(kRows); ++r) {
    if (kRows[r].code <= kRows[r - 1].code) return false;
  }
  return kRows[std::size(kRows) - 1].code == kLastListed;
}
static_assert(RowsAscend());
// Codes no row names: up to 44 no kind takes them; from 45 up they are
// derived requests for the handler of an active agent.
inline constexpr SQVAgentRequestRule kUnlistedLow{-1, nullptr, kNone, kAsync, kAnyState, 0, kPlain};
inline constexpr SQVAgentRequestRule kUnlistedDerived{-1, nullptr, kAll, kAsync, kActive, 0, kPlain};

// Row index by code (kNoRow: not listed).
inline constexpr uint8_t kNoRow = 0xFF;
constexpr std::array<uint8_t, kLastListed + 1> MakeIndex() {
  std::array<uint8_t, kLastListed + 1> index{};
  for (auto& i : index) i = kNoRow;
  for (size_t r = 0; r < std::size(kRows); ++r)
    index[static_cast<size_t>(kRows[r].code)] = static_cast<uint8_t>(r);
  return index;
}
inline constexpr std::array<uint8_t, kLastListed + 1> kIndex = MakeIndex();
static_assert(std::size(kRows) < kNoRow);

}  // namespace qv_req

// The row of a code: listed, or the rule of unlisted codes of its range.
constexpr const SQVAgentRequestRule& QVAgentRequestRule(int64_t code) {
  if (code >= 0 && code <= qv_req::kLastListed) {
    const uint8_t row = qv_req::kIndex[static_cast<size_t>(code)];
    if (row != qv_req::kNoRow) return qv_req::kRows[row];
  }
  return code <= 44 ? qv_req::kUnlistedLow : qv_req::kUnlistedDerived;
}

// The listed name of a code ("Quit" for 0), or null.
constexpr const char* QVAgentRequestName(int64_t code) { return QVAgentRequestRule(code).name; }

// Synchronous requests carry a SQVReplySlot as their pointer.
constexpr bool QVIsSyncRequest(int64_t code) { return QVAgentRequestRule(code).sync; }

namespace qv_req {
// Exactly the codes 17 to 44 are synchronous.
constexpr bool SyncRangeHolds() {
  for (int32_t c = 0; c <= kLastListed + 1; ++c) {
    if (QVIsSyncRequest(c) != (c >= 17 && c <= 44)) return false;
  }
  return true;
}
static_assert(SyncRangeHolds());
}  // namespace qv_req
