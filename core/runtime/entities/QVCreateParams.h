#pragma once
// What the concrete create parameters of agents and data sets share.
//
// Each concrete class (CQVIAP_ input and interface agents, CQVPAP_ process
// agents, CQVSAP_ scheduler agents, CQVDSP_ data sets) adds a few plain fields
// to one of the bases of QVParam.h and sets its type code in its constructor,
// nowhere else. The consumer (the new agent's or data set's OnCreate) compares
// that code first and then applies its rules on the fields; it takes over what
// it needs and never keeps a pointer to the parameter.
//
// A class keeps its plain fields in a trivially copyable record (its
// "fields"), so that Reset, copy and the defaults come from one place: the
// record's member initialisers. Arrays and buffers a class owns live beside
// that record and are handled by the class's ResetOwned / CopyOwned.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/entities/QVParam.h"

// How the consumer of a class treats a parameter of another class.
enum class EQVParamConsumer : int32_t {
  // Scheduler, input and interface agents and data sets: error 3.
  kComparesCode,
  // Process agents are created only by their scheduler agent's factory with
  // the class it chose, so they do not compare the code; a parameter of
  // another class is still refused (error 13) rather than misread.
  kTrustsCreator,
};

// A field rule's answer that refuses the parameter without an error code.
inline constexpr int32_t kQVRefuseWithoutError = -1;

// Data-set ids are -1 while unset; any negative id is unset.
constexpr bool QVIdSet(int32_t id) { return id >= 0; }

// ---------------------------------------------------------------------------
// Records that several parameters carry

// The image-transport settings a presenter hands its output, input and
// correction agents instead of the core's (a record of the environment).
struct SQVPresenterImageTransportParam;

// The settings an input agent publishes its frames with (copied whole into
// its frame-publication settings).
struct SQVInputTimingBlock {
  int32_t bUseIfAvailable = 0;
  int32_t qFramesMin = 6;
  int32_t qContentCandidates = 3;
  double fDelayTimeGet = 2.0;
  double fMaxFrameDifference = 0.6;
  int32_t bNotifyInterFrames = 0;

  friend bool operator==(const SQVInputTimingBlock&, const SQVInputTimingBlock&) = default;
};
static_assert(sizeof(SQVInputTimingBlock) == 40);
static_assert(offsetof(SQVInputTimingBlock, fDelayTimeGet) == 16);
static_assert(offsetof(SQVInputTimingBlock, fMaxFrameDifference) == 24);
static_assert(offsetof(SQVInputTimingBlock, bNotifyInterFrames) == 32);

// Where and how a display agent shows its output.
struct SQVDisplayBlock {
  // Bit 0: the display is a registered resource (checked at creation);
  // bit 2: draw into the creator's external window.
  uint32_t fOutOptions = 0;
  uint32_t fWndOptions = 0;
  // The display's index in the resource data set; -1 none.
  int32_t iDisplay = -1;
  // x, y, width, height of an unregistered window.
  int32_t rWindow[4] = {};
  int32_t tCompoundKind = 0;

  friend bool operator==(const SQVDisplayBlock&, const SQVDisplayBlock&) = default;
};
static_assert(sizeof(SQVDisplayBlock) == 32);
static_assert(offsetof(SQVDisplayBlock, iDisplay) == 8);
static_assert(offsetof(SQVDisplayBlock, tCompoundKind) == 28);

// A record of another subsystem that a parameter carries by value without
// looking into it: zero bytes until the owning subsystem's code fills it.
template <size_t kBytes>
struct SQVParamRecordBlock {
  alignas(8) uint8_t bytes[kBytes] = {};

  friend bool operator==(const SQVParamRecordBlock&, const SQVParamRecordBlock&) = default;
};

// The Direct3D output settings of a display (320 bytes) belong to the output
// subsystem; the creators of display agents fill them from the core's
// settings.
using SQVDx9ParamBlock = SQVParamRecordBlock<320>;

// How a display agent places its output, as a behaviour request hands it over
// (48 bytes copied whole, so the layout is fixed and packed: the two option
// words sit where the request has one 64-bit value).
struct SQVDisplayOptions {
  int32_t size = 48;
  uint32_t fOutOptions = 0;
  uint32_t fWndOptions = 0;
  // Must not be negative when the description is used.
  int32_t iDisplay = -1;
  int32_t rWindow[4] = {};
  int32_t tCompoundKind = 0;
  int32_t values[3] = {0, 0, -1};

  friend bool operator==(const SQVDisplayOptions&, const SQVDisplayOptions&) = default;
};
static_assert(sizeof(SQVDisplayOptions) == 48);
static_assert(offsetof(SQVDisplayOptions, iDisplay) == 12);
static_assert(offsetof(SQVDisplayOptions, rWindow) == 16);
static_assert(offsetof(SQVDisplayOptions, values) == 36);

// ---------------------------------------------------------------------------
// Copies of the base parts (the bases themselves cannot be copied)

// Every root field but the type code and the kind.
void QVCopyParamRoot(CQVParam& to, const CQVParam& from);
// The agent part: both subscription arrays (deep), owner, creation value.
// 1, or 0 when an array could not be copied.
int QVCopyParamBasePart(CQVAgentCreateParam& to, const CQVAgentCreateParam& from);
// The data-set part: owner and owner-only flag; 1.
int QVCopyParamBasePart(CQVDataSetCreateParam& to, const CQVDataSetCreateParam& from);

// ---------------------------------------------------------------------------
// The common frame of the concrete classes

// TDerived: the concrete class; TBase: CQVAgentCreateParam or
// CQVDataSetCreateParam; TFields: its plain fields with their defaults.
// A concrete class may declare (public, non-virtual) in place of the defaults
// here:
//   void ResetOwned();                   what it owns beside its fields
//   int CopyOwned(const TDerived& from); 1, or 0 on failure
//   int32_t FieldError() const;          0 fits, an error code, or
//                                        kQVRefuseWithoutError
template <class TDerived, class TBase, class TFields, int32_t kCode, EQVParamConsumer kConsumer>
class CQVCreateParamT : public TBase, public TFields {
  static_assert(std::is_trivially_copyable_v<TFields>, "fields are copied as plain values");
  static_assert(std::is_base_of_v<CQVParam, TBase>);

 public:
  static constexpr int32_t kTypeCode = kCode;
  static constexpr EQVParamConsumer kConsumerRule = kConsumer;
  using Fields = TFields;

  CQVCreateParamT() { this->typeCode = kCode; }

  // The class's own fields (and what it owns) to their defaults; with full
  // also the base part and the root fields, type code and kind excepted.
  // Buffers are kept; the destructor frees them.
  void Reset(int32_t full) override {
    OwnFields() = TFields{};
    static_cast<TDerived*>(this)->ResetOwned();
    if (full != 0) TBase::Reset(1);
  }

  // Makes this parameter an equal copy of from, arrays and buffers deep. 1;
  // 0 when memory ran out, and the parameter is then fully reset, never
  // half-copied.
  int CopyFrom(const TDerived& from) {
    auto& self = static_cast<TDerived&>(*this);
    if (&self == &from) return 1;
    QVCopyParamRoot(*this, from);
    OwnFields() = from.OwnFields();
    if (QVCopyParamBasePart(*this, from) != 1 || self.CopyOwned(from) != 1) {
      Reset(1);
      return 0;
    }
    return 1;
  }

  TFields& OwnFields() { return *this; }
  const TFields& OwnFields() const { return *this; }

  void ResetOwned() {}
  int CopyOwned(const TDerived&) { return 1; }
  int32_t FieldError() const { return kQVErrNone; }
};

// The consumer's first step in its OnCreate: the parameter as its class when
// it may be taken over. Otherwise null with the refusal in param->error: 3
// for a class that is not the consumer's (where the consumer compares codes),
// 13 or the rule's own code when a field rule fails, 0 when the rule refuses
// without a code. Rules that need the registry (an id that names no data set)
// stay with the consumer.
template <class TParam>
TParam* QVAcceptCreateParam(CQVParam* param) {
  if (param == nullptr) return nullptr;
  auto* p = dynamic_cast<TParam*>(param);
  if constexpr (TParam::kConsumerRule == EQVParamConsumer::kComparesCode) {
    if (p == nullptr || param->typeCode != TParam::kTypeCode) {
      param->error = kQVErrWrongParamContainer;
      return nullptr;
    }
  } else if (p == nullptr) {
    param->error = kQVErrParamMismatch;
    return nullptr;
  }
  const int32_t e = p->FieldError();
  if (e != kQVErrNone) {
    param->error = e > 0 ? e : kQVErrNone;
    return nullptr;
  }
  return p;
}

// Single-precision words inside integer option blocks.
constexpr uint32_t QVFloatWord(float value) { return std::bit_cast<uint32_t>(value); }
constexpr float QVWordFloat(uint32_t word) { return std::bit_cast<float>(word); }
