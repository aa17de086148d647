#pragma once
// Declarative request items: the base of the data-set classes.
//
// A data-set class answers numbered requests (QVRequestCodes.h), and most of
// its (code, direction) rows have one of a few shapes: a plain field copied
// out or in (a null write buffer restoring the field's defaults), the address
// of a field handed out, a fixed answer, an owner-only write, a change bit
// that writers set and the owner's read clears. A class lists its rows once
// in a static table; CQVItemDataSet serves them, and only each class's quirks
// are written as code (custom rows, the class's own member functions).
//
// Writing a class:
//
//   class CQVDS_Example final : public CQVItemDataSet {
//    public:
//     CQVDS_Example() : CQVItemDataSet(kQVDSTypeExample, Table()) {}
//     int32_t iValue = 4;            // public fields, in the system's order
//    private:
//     static const SQVDataSetItemTable& Table();
//     int ReadQueue(void* buffer, CQVAgent* reader);   // a quirk
//   };
//
//   const SQVDataSetItemTable& CQVDS_Example::Table() {
//     static constexpr int32_t kValueDefault = 4;
//     static const SQVDataSetItem rows[] = {
//         QVItemValue<&CQVDS_Example::iValue>(kQVReqResourcePolicy, kQVItemReadWrite, &kValueDefault)
//             .OwnerWrite(),
//         QVItemReader<&CQVDS_Example::ReadQueue>(kQVReqBehaviourRequests).ClearOnOwnerRead(0x1),
//         QVItemChangeMask(),
//     };
//     static const SQVDataSetItemTable table(rows);
//     return table;
//   }
//
// The image-buffer and mask-and-image list requests that many classes share
// have their rows in QVImgBufferRequests.h.
//
// Serving a request (ReadRequest / WriteRequest, reached only through CQVDataSet's
// Read, Write and WriteFrame, which have checked state, lock and the
// owner-only flag):
//   1. the row for (code, direction); none: -1 (also with a valid buffer);
//      a read without a buffer: -1 (CQVDataSet::Read has refused it with 0
//      before, so only a direct ReadRequest sees this), unless the row
//      hands such reads to its handler (ReadsNull);
//   2. an owner-only row called by another agent: 0;
//   3. a write with a null buffer: the row's null rule (reset to defaults,
//      refuse with 0, fail with -1; custom handlers receive the null);
//   4. the shape: copy, address, fixed answer or the custom handler;
//   5. on 1, the row's marks: a write ORs markOnWrite into fChanged, and a
//      writer other than the owner also markOnOtherWrite (then
//      OnChangedByOther runs, where a class keeps a second mask or rings its
//      owner); a read clears clearOnRead, and the owner's read also
//      clearOnOwnerRead; a reader other than the owner marks markOnOtherRead
//      as a writer would (an address handed out for in-place changes counts
//      as a change at once).
// Custom handlers mark and clear dynamic bits themselves with MarkWritten.
//
// Buffers: a copy row's buffer holds exactly the field's type; an address
// row's buffer is a pointer slot (void*) that receives the field's address,
// valid only while the caller keeps its hold.
//
// Reads run under shared holds, so several readers may be inside a data set
// at once, and some reads change it (clear change bits, drain queues). Every
// request and the close and destroy hooks therefore run under a short mutex
// of the data set: requests are served one at a time, and a hold decides only
// who may be served. Handlers must not call back into the same data set.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>

#include "core/runtime/agents/QVDataSet.h"
#include "core/runtime/base/QVDataSetRequests.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

class CQVAgent;
class CQVItemDataSet;

// Requests a data set posts while a hold on it runs wait at most this long
// for what they need: the receiver's queue guard (held for microseconds) or
// an agent registry's lock, which by the core's lock order is taken before a
// data set's and so must never be waited for without end here.
inline constexpr uint32_t kQVPostWhileHeldMs = 20;

enum EQVItemDir : uint8_t { kQVItemRead = 1, kQVItemWrite = 2, kQVItemReadWrite = 3 };

enum class EQVItemShape : uint8_t {
  kCopy,     // the field copied out (read) or in (write)
  kAddress,  // read: the field's address stored in the buffer's pointer slot
  kAnswer,   // a fixed answer without effect
  kCustom,   // the class's handler
};

enum class EQVItemCaller : uint8_t { kAny, kOwner };

// What a write with a null buffer does.
enum class EQVItemNull : uint8_t {
  kReset,   // copy rows: the defaults (zeros without); custom rows: the handler decides
  kRefuse,  // 0
  kFail,    // -1
};

using QVItemFieldFn = void* (*)(CQVItemDataSet&);
using QVItemHandlerFn = int (*)(CQVItemDataSet&, void*, CQVAgent*);

namespace qv_items {

template <typename M>
struct MemberOf;
template <typename C, typename T>
struct MemberOf<T C::*> {
  using Class = C;
  using Type = T;
};

template <auto Member>
void* FieldOf(CQVItemDataSet& ds) {
  using M = MemberOf<decltype(Member)>;
  return static_cast<void*>(&(static_cast<typename M::Class&>(ds).*Member));
}

template <typename M>
struct MethodOf;
template <typename C>
struct MethodOf<int (C::*)(void*, CQVAgent*)> {
  using Class = C;
};

template <auto Method>
int CallMethod(CQVItemDataSet& ds, void* buffer, CQVAgent* agent) {
  using C = typename MethodOf<decltype(Method)>::Class;
  return (static_cast<C&>(ds).*Method)(buffer, agent);
}

}  // namespace qv_items

// One (code, direction) row or a pair of rows sharing a field. Built with the
// QVItem... functions below and refined with the chained setters.
struct SQVDataSetItem {
  uint32_t code = 0;
  uint8_t dir = 0;
  EQVItemShape shape = EQVItemShape::kAnswer;
  EQVItemCaller readBy = EQVItemCaller::kAny;
  EQVItemCaller writeBy = EQVItemCaller::kAny;
  EQVItemNull nullWrite = EQVItemNull::kReset;
  int32_t answer = 1;
  QVItemFieldFn field = nullptr;
  uint32_t size = 0;
  // Bytes a null write restores (size bytes); null: zeros.
  const void* defaults = nullptr;
  QVItemHandlerFn read = nullptr;
  QVItemHandlerFn write = nullptr;
  uint32_t markOnWrite = 0;
  uint32_t markOnOtherWrite = 0;
  uint32_t clearOnRead = 0;
  uint32_t clearOnOwnerRead = 0;
  // Custom read rows only: a read without a buffer reaches the handler
  // (a class that answers such reads from its state), instead of -1.
  bool readsNull = false;
  uint32_t markOnOtherRead = 0;

  constexpr SQVDataSetItem OwnerRead() const {
    SQVDataSetItem r = *this;
    r.readBy = EQVItemCaller::kOwner;
    return r;
  }
  constexpr SQVDataSetItem OwnerWrite() const {
    SQVDataSetItem r = *this;
    r.writeBy = EQVItemCaller::kOwner;
    return r;
  }
  constexpr SQVDataSetItem NullWrite(EQVItemNull rule) const {
    SQVDataSetItem r = *this;
    r.nullWrite = rule;
    return r;
  }
  constexpr SQVDataSetItem MarkOnWrite(uint32_t bits) const {
    SQVDataSetItem r = *this;
    r.markOnWrite |= bits;
    return r;
  }
  constexpr SQVDataSetItem MarkOnOtherWrite(uint32_t bits) const {
    SQVDataSetItem r = *this;
    r.markOnOtherWrite |= bits;
    return r;
  }
  constexpr SQVDataSetItem ClearOnRead(uint32_t bits) const {
    SQVDataSetItem r = *this;
    r.clearOnRead |= bits;
    return r;
  }
  constexpr SQVDataSetItem ClearOnOwnerRead(uint32_t bits) const {
    SQVDataSetItem r = *this;
    r.clearOnOwnerRead |= bits;
    return r;
  }
  constexpr SQVDataSetItem ReadsNull() const {
    SQVDataSetItem r = *this;
    r.readsNull = true;
    return r;
  }
  constexpr SQVDataSetItem MarkOnOtherRead(uint32_t bits) const {
    SQVDataSetItem r = *this;
    r.markOnOtherRead |= bits;
    return r;
  }
  // A pointer read counted as a change: others mark the bits, the owner's
  // read clears them.
  constexpr SQVDataSetItem CountedUse(uint32_t bits) const { return MarkOnOtherRead(bits).ClearOnOwnerRead(bits); }
};

// A plain field (trivially copyable) read and/or written as a whole; a null
// write restores *defaults (zeros when none is given).
template <auto Member>
constexpr SQVDataSetItem QVItemValue(uint32_t code, uint8_t dir,
                                     const typename qv_items::MemberOf<decltype(Member)>::Type* defaults = nullptr) {
  using T = typename qv_items::MemberOf<decltype(Member)>::Type;
  static_assert(std::is_trivially_copyable_v<T>, "copy rows move plain bytes");
  SQVDataSetItem r;
  r.code = code;
  r.dir = dir;
  r.shape = EQVItemShape::kCopy;
  r.field = &qv_items::FieldOf<Member>;
  r.size = static_cast<uint32_t>(sizeof(T));
  r.defaults = defaults;
  return r;
}

// Read: the field's address into the buffer's pointer slot.
template <auto Member>
constexpr SQVDataSetItem QVItemAddress(uint32_t code) {
  SQVDataSetItem r;
  r.code = code;
  r.dir = kQVItemRead;
  r.shape = EQVItemShape::kAddress;
  r.field = &qv_items::FieldOf<Member>;
  return r;
}

// A fixed answer (a request the class accepts or refuses without effect).
constexpr SQVDataSetItem QVItemAnswer(uint32_t code, uint8_t dir, int32_t answer) {
  SQVDataSetItem r;
  r.code = code;
  r.dir = dir;
  r.shape = EQVItemShape::kAnswer;
  r.answer = answer;
  return r;
}

// The class's own read or write handler: int Method(void* buffer, CQVAgent*).
template <auto Method>
constexpr SQVDataSetItem QVItemReader(uint32_t code) {
  SQVDataSetItem r;
  r.code = code;
  r.dir = kQVItemRead;
  r.shape = EQVItemShape::kCustom;
  r.read = &qv_items::CallMethod<Method>;
  return r;
}
template <auto Method>
constexpr SQVDataSetItem QVItemWriter(uint32_t code) {
  SQVDataSetItem r;
  r.code = code;
  r.dir = kQVItemWrite;
  r.shape = EQVItemShape::kCustom;
  r.write = &qv_items::CallMethod<Method>;
  return r;
}

namespace qv_items {

}  // namespace qv_items

namespace qv_items {

template <typename T>
struct RowCount;
template <>
struct RowCount<SQVDataSetItem> {
  static constexpr size_t value = 1;
};
template <size_t N>
struct RowCount<std::array<SQVDataSetItem, N>> {
  static constexpr size_t value = N;
};

template <size_t N>
constexpr void PutRows(std::array<SQVDataSetItem, N>& out, size_t& at, const SQVDataSetItem& row) {
  out[at++] = row;
}
template <size_t N, size_t M>
constexpr void PutRows(std::array<SQVDataSetItem, N>& out, size_t& at, const std::array<SQVDataSetItem, M>& rows) {
  for (const SQVDataSetItem& row : rows) out[at++] = row;
}

}  // namespace qv_items

// A class's rows from single rows and groups of rows (the shapes that answer
// a run of codes, such as the image-buffer quadruples), in that order:
//   static const auto rows = QVItemRows(QVItemValue<...>(...), QVItemImgQuadruples<...>(), ...);
template <typename... Parts>
constexpr std::array<SQVDataSetItem, (qv_items::RowCount<Parts>::value + ...)> QVItemRows(const Parts&... parts) {
  std::array<SQVDataSetItem, (qv_items::RowCount<Parts>::value + ...)> out{};
  size_t at = 0;
  (qv_items::PutRows(out, at, parts), ...);
  return out;
}

// A class's rows.
struct SQVDataSetItemTable {
  const SQVDataSetItem* rows = nullptr;
  size_t count = 0;

  template <size_t N>
  explicit SQVDataSetItemTable(const SQVDataSetItem (&r)[N]) noexcept : rows(r), count(N) {}
  template <size_t N>
  explicit SQVDataSetItemTable(const std::array<SQVDataSetItem, N>& r) noexcept : rows(r.data()), count(N) {}

  // The first row for the code with that direction; null when none.
  const SQVDataSetItem* Find(uint32_t code, uint8_t dir) const noexcept;
  // True when every code is within the numbering, every row has a direction
  // and the pieces its shape needs, and no (code, direction) is served twice.
  bool IsWellFormed() const noexcept;
};

class CQVItemDataSet : public CQVDataSet {
 public:
  // The change mask (request 117 where the class answers it).
  uint32_t fChanged = 0;

  const SQVDataSetItemTable& Items() const noexcept { return items_; }

  int ReadRequest(uint32_t code, void* buffer, CQVAgent* reader) override;
  int WriteRequest(uint32_t code, void* buffer, CQVAgent* writer) override;
  // Run the class's OnCloseItems / OnDestroyItems under the request mutex.
  int OnClose(uint32_t timeoutMs) final;
  int OnDestroy() final;

  // Posts a request to another agent from inside a request, while the
  // caller holds this data set's lock: the wait for the receiver's queue
  // guard is bounded by kQVPostWhileHeldMs (the guard is held only while a
  // queue changes, so a long wait means the receiver is going), and a post
  // that fails is logged and otherwise ignored, so the request that posted
  // keeps its result. 1 posted; 0 no agent; otherwise the post's result.
  int PostToAgent(CQVAgent* agent, uint32_t code, void* pointer);

 protected:
  CQVItemDataSet(int32_t typeCodeValue, const SQVDataSetItemTable& items) noexcept;

  // Hooks of the classes; the defaults keep everything (1).
  virtual int OnCloseItems(uint32_t timeoutMs);
  virtual int OnDestroyItems();
  // A writer other than the owner set bits (after markOnOtherWrite or
  // MarkWritten). The default does nothing.
  virtual void OnChangedByOther(uint32_t bits);

  bool IsOwner(const CQVAgent* agent) const noexcept { return agent != nullptr && agent == owner; }
  // fChanged |= always; for a writer other than the owner also byOthers,
  // followed by OnChangedByOther(byOthers) when that is not 0.
  void MarkWritten(const CQVAgent* writer, uint32_t always, uint32_t byOthers);
  // Posts a request to the owner with the data set's own time-out, without
  // an error slot (a queue that already ends with the same request is left
  // as it is). 1 posted; 0 no owner; otherwise the post's result.
  int PostToOwner(uint32_t code, void* pointer);

 private:
  int Serve(uint8_t dir, uint32_t code, void* buffer, CQVAgent* agent);

  const SQVDataSetItemTable& items_;
  std::mutex requests_;
};

namespace qv_items {

template <auto Member>
int ReadCtrlData(CQVItemDataSet& ds, void* buffer, CQVAgent*) {
  const auto& stored = *static_cast<const SQVUMA_GUICtrlData*>(FieldOf<Member>(ds));
  return static_cast<SQVUMA_GUICtrlData*>(buffer)->CopyFrom(stored) == 1 ? 1 : -1;
}
template <auto Member>
int WriteCtrlData(CQVItemDataSet& ds, void* buffer, CQVAgent*) {
  auto& stored = *static_cast<SQVUMA_GUICtrlData*>(FieldOf<Member>(ds));
  return stored.Assign(static_cast<const SQVUMA_GUICtrlData*>(buffer)) == 1 ? 1 : -1;
}

}  // namespace qv_items

// A control record (SQVUMA_GUICtrlData) held by the data set: a read copies
// it into the caller's record, a write copies the caller's record in and a
// null write frees both buffers. A failed copy answers -1. The class frees
// the record on destroy.
template <auto Member>
constexpr SQVDataSetItem QVItemCtrlData(uint32_t code) {
  static_assert(std::is_same_v<typename qv_items::MemberOf<decltype(Member)>::Type, SQVUMA_GUICtrlData>);
  SQVDataSetItem r;
  r.code = code;
  r.dir = kQVItemReadWrite;
  r.shape = EQVItemShape::kCustom;
  r.read = &qv_items::ReadCtrlData<Member>;
  r.write = &qv_items::WriteCtrlData<Member>;
  return r;
}

// kQVReqChangeMask: the change mask, read by any agent, written by the owner
// only (null: 0).
constexpr SQVDataSetItem QVItemChangeMask() {
  return QVItemValue<&CQVItemDataSet::fChanged>(kQVReqChangeMask, kQVItemReadWrite).OwnerWrite();
}

namespace qv_items {
int RemoveSubscriberRow(CQVItemDataSet& ds, void* buffer, CQVAgent*);
}  // namespace qv_items

// kQVReqForgetAgent as a removal: every subscription of the agent in the
// buffer leaves the data set (CQVDataSet::RemoveSubscriber); 1, 0 without an
// agent or when the subscriptions cannot be had. The subscriptions live
// under the entity lock, not the request mutex.
constexpr SQVDataSetItem QVItemRemoveSubscriber() {
  SQVDataSetItem r;
  r.code = kQVReqForgetAgent;
  r.dir = kQVItemWrite;
  r.shape = EQVItemShape::kCustom;
  r.write = &qv_items::RemoveSubscriberRow;
  return r;
}

namespace qv_items {

template <auto Member>
int RecordOut(CQVItemDataSet& ds, void* buffer, CQVAgent*) {
  using M = MemberOf<decltype(Member)>;
  const auto& field = static_cast<typename M::Class&>(ds).*Member;
  return static_cast<int>(static_cast<typename M::Type*>(buffer)->CopyFrom(field)) == 1 ? 1 : -1;
}

template <auto Member, auto Empty>
int RecordIn(CQVItemDataSet& ds, void* buffer, CQVAgent*) {
  using M = MemberOf<decltype(Member)>;
  auto& field = static_cast<typename M::Class&>(ds).*Member;
  if (buffer == nullptr) {
    (field.*Empty)();
    return 1;
  }
  return static_cast<int>(field.CopyFrom(*static_cast<const typename M::Type*>(buffer))) == 1 ? 1 : -1;
}

}  // namespace qv_items

// A record that copies itself (CopyFrom giving 1 when done: arrays, lists,
// records with buffers behind them) copied out into the caller's record or
// in from it; a failed copy answers -1 and leaves what the record's own copy
// leaves. A null write calls the field's Empty member (for arrays: Release).
template <auto Member, auto Empty = &qv_items::MemberOf<decltype(Member)>::Type::Release>
constexpr SQVDataSetItem QVItemRecordCopy(uint32_t code, uint8_t dir = kQVItemReadWrite) {
  SQVDataSetItem r;
  r.code = code;
  r.dir = dir;
  r.shape = EQVItemShape::kCustom;
  if ((dir & kQVItemRead) != 0) r.read = &qv_items::RecordOut<Member>;
  if ((dir & kQVItemWrite) != 0) r.write = &qv_items::RecordIn<Member, Empty>;
  return r;
}
