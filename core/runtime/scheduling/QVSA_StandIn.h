#pragma once
// The behaviour agents whose subsystems are not built yet (presenters,
// calibrations, export, script host, network controller, abstract display,
// native warp) exist as stand-ins, so that the idle scheduler can create,
// start, address and end them like the real ones. One class serves them all,
// driven by a table: per agent type its create parameter, the requests it
// answers beyond the answers every stand-in gives, and whether it owns a data
// set named like the agent. Each agent keeps its own class (CQVSA_Presenter,
// ...) as a thin subclass in its subsystem's folder; the subclass supplies
// the data set and the answers that need records of its subsystem.
//
// A stand-in does not pretend to work: its start logs one warning that the
// behaviour is not available in this build and sets step 1 with error 79
// ("Could not set usable mode."), which the agent registry reports to the
// front end (message 1070); it then runs and answers its table until it is
// stopped or cancelled (24, 25), which ends it normally.
//
// Every answer reads the table first, so a later need is one more row.

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "core/runtime/agents/QVDataSet.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/entities/QVCreateParams.h"
#include "core/runtime/scheduling/QVSchedulerAgent.h"

struct SQVGUIChannelList;

// How a stand-in answers one request.
enum class EQVStandInAction : uint8_t {
  // Answered with the row's value (a synchronous request's answer); an
  // asynchronous request is taken.
  kAnswer,
  // As kAnswer, but a synchronous request without payload is answered -1.
  kAnswerWithPayload,
  // Answered with the agent's configurable result (default 1).
  kConfigured,
  // The behaviour ends normally (stop, cancel); a synchronous request is
  // answered with the row's value first.
  kEnd,
  // The subclass answers (OnOwnRequest).
  kOwn,
  // The GUI channel of the agent gets one expected part, delivered empty.
  kDeliverChannelPart,
};

struct SQVStandInAnswer {
  // 0: every stand-in; else the agent type code the row is for.
  int32_t typeCode;
  int32_t code;
  EQVStandInAction action;
  int32_t value;
};

// One stand-in agent type.
struct SQVStandInKind {
  int32_t typeCode;
  // The create parameter's type code; another parameter is refused (3).
  int32_t paramTypeCode;
  // Shown in the start warning.
  const char* behaviour;
};

// The kinds of the table; null for a type code without stand-in.
const SQVStandInKind* QVFindStandInKind(int32_t typeCode);
// The answer of a stand-in of that type to a code: its own row before the
// common one; null when neither has one.
const SQVStandInAnswer* QVFindStandInAnswer(int32_t typeCode, int32_t code);
std::span<const SQVStandInKind> QVStandInKinds();

// How a stand-in reaches the GUI channel list of its core (the environment
// holds it, above this library): registers one expected part of the channel
// whose id is the agent's id and delivers it empty. 1 delivered, else not.
using FQVStandInChannelPart = int (*)(SQVCoreState* core, int32_t channelId, uint32_t timeoutMs);
// Installs it (null: none; request 101 then only records the request).
void QVSetStandInChannelPart(FQVStandInChannelPart deliver);

class CQVSA_StandIn : public CQVSchedulerAgent {
 public:
  // typeCode must be one of the table's kinds.
  explicit CQVSA_StandIn(int32_t typeCodeValue);
  ~CQVSA_StandIn() override;

  const SQVStandInKind& Kind() const { return *kind_; }
  // Every request the agent took, in order (the runtime's own included:
  // activation, suspension, release).
  std::vector<int32_t> ReceivedRequests() const;
  int CountReceived(int32_t code) const;
  // The data set named like the agent, when its kind has one.
  CQVDataSet* OwnDataSet() const { return ownDataSet_; }
  // The answer of kConfigured rows.
  std::atomic<int32_t> configuredResult{1};

  int OnPreCreate(CQVParam* param) override;
  int OnCreate(CQVParam* param) override;
  int OnActivate(uint32_t* error, int64_t a, int64_t b) override;
  int HandleRequest(uint32_t* error, int32_t* result, int32_t cycleFlag, int32_t code, void* pointer) override;

 protected:
  // The data set named like the agent (constructed, not created); null:
  // none.
  virtual CQVDataSet* NewOwnDataSet() { return nullptr; }
  // kOwn rows: the answer into *result; returns what HandleRequest returns.
  // payload is a synchronous request's reply-slot payload (checked here).
  virtual int OnOwnRequest(uint32_t* error, int32_t* result, int32_t code, void* payload);

  // Synchronous requests without payload are refused (-1) before the table
  // is read where the row asks for one; every request is recorded.
  bool DispatchRequest(int32_t code, void* pointer, int32_t extra, int32_t* loopResult,
                       uint32_t* error) override;

 private:
  void Record(int32_t code);
  int Start(int32_t* result);

  const SQVStandInKind* kind_;
  CQVDataSet* ownDataSet_ = nullptr;
  bool warned_ = false;
  mutable std::mutex receivedMutex_;
  std::vector<int32_t> received_;
};

// A stand-in that keeps a copy of its create parameter, taken as the real
// agent takes it (its class and field rules, error 3 or the rule's code).
// Only the creator's thread writes it, before the agent's thread starts.
template <class TParam>
class CQVSA_StandInT : public CQVSA_StandIn {
 public:
  explicit CQVSA_StandInT(int32_t typeCodeValue) : CQVSA_StandIn(typeCodeValue) {}

  TParam createParam;

  int OnPreCreate(CQVParam* param) override {
    if (CQVSA_StandIn::OnPreCreate(param) != 1) return -1;
    const TParam* p = QVAcceptCreateParam<TParam>(param);
    if (p == nullptr) return -1;
    if (createParam.CopyFrom(*p) != 1) {
      param->error = kQVErrCreateDynamicList;
      return -1;
    }
    return 1;
  }
};
