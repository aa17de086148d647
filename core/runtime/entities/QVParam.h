#pragma once
// Creation parameters. Every entity is created from a parameter object that
// its creator fills and passes to Create: the entity takes its name, id,
// core, time-out and event choices from it and writes its error code back.
// CQVParam is the root; CQVAgentCreateParam the base of every agent's
// parameter, CQVDataSetCreateParam of every data set's, and
// CQVInterObCreateParam the parameter of a subscription. Parameters are
// short-lived, usually on the creator's stack.

#include <cstdint>

#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/entities/QVParamTypes.h"
#include "platform/kernel/Event.h"

// The core state: an opaque token for this folder (the start-up defines it).
struct SQVCoreState;
class CQVAgent;
class CQVDataSet;

struct SQVSubscribeOptions {
  int32_t fChangeMask = 0;   // the change kinds the subscription wants
  int32_t fOptions = 0;      // bit 0: paced
  int32_t tmThreshold = 0;   // initial time threshold, replaced on Open
  int32_t fOptionWord3 = 0;  // must be 0 or 1; not used by the runtime
};
static_assert(sizeof(SQVSubscribeOptions) == 16);
static_assert(offsetof(SQVSubscribeOptions, fOptions) == 4);
static_assert(offsetof(SQVSubscribeOptions, tmThreshold) == 8);
static_assert(offsetof(SQVSubscribeOptions, fOptionWord3) == 12);

inline constexpr int kQVNameChars = 72;

class CQVParam {
 public:
  enum : int32_t { kAgent = 0, kDataSet = 1, kInterObject = 2 };

  // The concrete parameter class's type code; -1 for the bases.
  int32_t typeCode = kQVParamBase;
  int32_t kind;
  int32_t error = kQVErrNone;
  char name[kQVNameChars] = {};
  int32_t id = -1;
  SQVCoreState* core = nullptr;
  int32_t gateFlag = 1;
  int32_t lockFlag = 1;
  uint32_t defaultTimeout = platform::kernel::kInfinite;

  explicit CQVParam(int32_t paramKind) : kind(paramKind) {}
  CQVParam(const CQVParam&) = delete;
  CQVParam& operator=(const CQVParam&) = delete;
  virtual ~CQVParam() = default;

  // Restores the fields of this class (whatever the argument); derived
  // classes clear their own fields first and restore these only when full
  // is not 0. The kind is never touched.
  virtual void Reset(int32_t full);
  // A slot that no class overrides.
  virtual int Reserved() { return 0; }
  // 1 usable, 0 not; the root is never usable on its own.
  virtual int Check() { return 0; }

  // Copies a name of at most 71 characters; 1, or 0 when it does not fit or
  // is null (the name is then unchanged).
  int SetName(const char* text);

 protected:
  void ResetBase();
};

class CQVAgentCreateParam : public CQVParam {
 public:
  // The data sets the new agent subscribes to during Create, and one options
  // record per data set, in the same order.
  CQVArrayT<CQVDataSet*> dataSets;
  CQVArrayT<SQVSubscribeOptions> options;
  CQVAgent* pOwner = nullptr;
  // The link value an input agent's control stack starts with.
  int32_t valCreate = 0;

  CQVAgentCreateParam() : CQVParam(kAgent) {}
  // Empties both arrays (buffers kept), owner null, link value 0.
  void Reset(int32_t full) override;
  // Id set, gate flag set, core set, as many options as data sets.
  int Check() override;
  // Appends a data set with its options; 1, or 0 without memory.
  int AddDataSet(CQVDataSet* dataSet, const SQVSubscribeOptions& opts);
  // What the destructor does, for a parameter its creator is done with: every
  // field back to its default (type code and kind kept) and every buffer the
  // parameter owns freed. It stays usable, and destroying it again is
  // harmless. Classes that own more buffers free them first.
  virtual void Destroy();
};

class CQVDataSetCreateParam : public CQVParam {
 public:
  CQVAgent* pOwner = nullptr;
  int32_t bOwnerOnly = 0;

  CQVDataSetCreateParam() : CQVParam(kDataSet) {}
  void Reset(int32_t full) override;
  // Id, gate flag, lock flag, core and owner set.
  int Check() override;
};

class CQVInterObCreateParam : public CQVParam {
 public:
  CQVAgent* subscriber = nullptr;
  CQVDataSet* dataSet = nullptr;
  SQVSubscribeOptions options;
  int32_t deliveryMode = 0;

  // A subscription has no gate of its own: the parameter starts with the
  // gate flag clear, as a partial Reset leaves it.
  CQVInterObCreateParam() : CQVParam(kInterObject) { gateFlag = 0; }
  // Options zeroed, gate flag 0, subscriber and data set null, delivery mode
  // 0; a full reset then restores the root defaults (gate flag 1 again).
  void Reset(int32_t full) override;
  // Id set, gate flag 0, lock flag set, delivery mode at most 2, core,
  // subscriber and data set set.
  int Check() override;
};
