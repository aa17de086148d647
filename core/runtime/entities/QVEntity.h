#pragma once
// The common root of agents, data sets and the subscriptions between them.
//
// Every entity carries a gate (a manual-reset event, signalled while the
// entity is not open) that is the first handle of every wait set the entity
// owns, so closing it aborts every such wait, and a lock (an auto-reset
// event) that guards short changes of its fields.
//
// Entities are shared: the creator holds the first reference, and whoever
// may still reach an entity after its owner lets go (an agent's own thread,
// a registry look-up that posts to the agent it found) holds another. The
// last Release deletes the entity. An agent whose thread had to be
// abandoned therefore stays alive, with its queue and events, until that
// thread really ends.

#include <atomic>
#include <cstdint>
#include <utility>

#include "core/runtime/sync/QVEventLock.h"
#include "core/runtime/entities/QVParam.h"
#include "platform/kernel/Event.h"

class CQVEntity {
 public:
  enum : int32_t { kClassAgent = 0, kClassDataSet = 1, kClassInterObject = 2 };

  // Fields in the system's order.
  SQVEventLock gate;
  SQVEventLock lock;
  int32_t entityClass;
  int32_t typeCode;
  // Agents: 0 input or passive, 1 scheduler, 2 process; -1 otherwise.
  int32_t kind;
  // 0 not created, 1 created, 2 open. Read by any thread.
  std::atomic<int32_t> lifeState{0};
  // 0 not running, 1 inactive, 2 active. Read by any thread.
  std::atomic<int32_t> activation{0};
  int32_t id = -1;
  SQVCoreState* core = nullptr;
  uint32_t defaultTimeout = platform::kernel::kInfinite;
  char name[kQVNameChars] = {};
  // Links of the one intrusive entity list the entity is in.
  CQVEntity* next = nullptr;
  CQVEntity* prev = nullptr;
  // Performance counter at the last change of state; -1 after construction.
  std::atomic<int64_t> changeStamp{-1};

  CQVEntity(const CQVEntity&) = delete;
  CQVEntity& operator=(const CQVEntity&) = delete;

  // Hooks of derived classes; the defaults return 1.
  virtual int OnClose(uint32_t timeoutMs);
  virtual int OnDestroy();
  virtual int OnCreate(CQVParam* param);
  // OnCreate with a throw turned into a refusal (param->error 138, -1).
  int CallOnCreate(CQVParam* param) noexcept;
  virtual int OnOpen(int32_t* error);

  // Life cycle. Close: open -> created, activation 0, gate set; 1.
  virtual int Close(uint32_t timeoutMs);
  // Back to the constructed state, both events dropped; 1.
  virtual int Destroy();
  // Events, id, core, time-out and name from the parameter: 1 created; 0
  // (error 9) when not in state 0; -1 with the error in the parameter.
  virtual int Create(CQVParam* param);
  // 1 (the gate reset); 0 with error 9 when not created.
  virtual int Open(int32_t* error);

  // Shared ownership (see above). Release deletes the entity at the last
  // reference.
  void AddRef() const noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() const noexcept;
  // A new reference unless the last one is gone (the entity is being
  // deleted): for pointers read, under a lock, from a list that an entity
  // leaves only on its way out.
  bool TryAddRef() const noexcept {
    int32_t n = refs_.load(std::memory_order_relaxed);
    while (n > 0) {
      if (refs_.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel, std::memory_order_relaxed)) return true;
    }
    return false;
  }
  int32_t RefCount() const noexcept { return refs_.load(std::memory_order_acquire); }

  // The gate's event is set (closed) or the entity has no gate.
  bool GateClosed() const;
  int32_t LifeState() const { return lifeState.load(std::memory_order_acquire); }
  int32_t Activation() const { return activation.load(std::memory_order_acquire); }
  void TakeChangeStamp();

 protected:
  // Starts with one reference, held by the creator.
  CQVEntity(int32_t entityClassValue, int32_t kindValue, int32_t typeCodeValue);
  // Only the last Release deletes an entity.
  virtual ~CQVEntity();

  // Sets the gate's event (waits on the entity's wait sets end with -1).
  void SetGateEvent();

 private:
  mutable std::atomic<int32_t> refs_{1};
};

// A counted reference to an entity (like a shared pointer whose count lives
// in the entity).
template <typename T>
class CQVEntityRef {
 public:
  CQVEntityRef() noexcept = default;
  // Takes a new reference on p.
  explicit CQVEntityRef(T* p) noexcept : p_(p) {
    if (p_ != nullptr) p_->AddRef();
  }
  CQVEntityRef(const CQVEntityRef& other) noexcept : CQVEntityRef(other.p_) {}
  CQVEntityRef(CQVEntityRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <typename U>
  CQVEntityRef(CQVEntityRef<U>&& other) noexcept : p_(other.Detach()) {}
  template <typename U>
  CQVEntityRef(const CQVEntityRef<U>& other) noexcept : CQVEntityRef(other.Get()) {}
  ~CQVEntityRef() { Reset(); }
  CQVEntityRef& operator=(CQVEntityRef other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }

  // Wraps the reference the caller already holds (a new entity's first one).
  static CQVEntityRef Adopt(T* p) noexcept {
    CQVEntityRef r;
    r.p_ = p;
    return r;
  }
  // A new reference on p unless p is being deleted (TryAddRef): empty then.
  static CQVEntityRef TryTake(T* p) noexcept {
    CQVEntityRef r;
    if (p != nullptr && p->TryAddRef()) r.p_ = p;
    return r;
  }
  // Hands the reference to the caller, who releases it later.
  T* Detach() noexcept { return std::exchange(p_, nullptr); }
  void Reset() noexcept {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }

  T* Get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// Constructs an entity and returns the creator's reference.
template <typename T, typename... Args>
CQVEntityRef<T> QVNewEntity(Args&&... args) {
  return CQVEntityRef<T>::Adopt(new T(std::forward<Args>(args)...));
}
