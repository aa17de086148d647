#include "core/runtime/sync/QVRWLock.h"

#include "core/runtime/sync/QVCoreAbort.h"

namespace pk = platform::kernel;

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

bool TakeGuard(pk::Event& guard) { return pk::WaitOne(guard, pk::kInfinite) == pk::kWaitObject0; }

}  // namespace

int CQVRWLock::Create(const pk::EventHandle& owner) {
  std::lock_guard lock(handleMutex_);
  if (state_.load(kRelaxed) != 0) {
    return 0;
  }
  guard_ = pk::CreateEvent(false, true);
  gate_ = pk::CreateEvent(false, true);
  noHolders_ = pk::CreateEvent(true, true);
  if (!guard_ || !gate_ || !noHolders_) {
    guard_.reset();
    gate_.reset();
    noHolders_.reset();
    return -1;
  }
  ownIndex_ = QVBuildWaitSet(gateSet_, owner, gate_);
  QVBuildWaitSet(freeSet_, owner, noHolders_);
  count_ = ownIndex_ + 1;
  holders_.store(0, kRelaxed);
  exclusive_.store(0, kRelaxed);
  pendingHolds_.store(0, kRelaxed);
  state_.store(1, std::memory_order_release);
  return 1;
}

int CQVRWLock::Destroy() {
  std::lock_guard lock(handleMutex_);
  state_.store(0, std::memory_order_release);
  guard_.reset();
  gate_.reset();
  noHolders_.reset();
  holders_.store(0, kRelaxed);
  exclusive_.store(0, kRelaxed);
  pendingHolds_.store(0, kRelaxed);
  for (int i = 0; i < kQVWaitSetMax; ++i) {
    gateSet_[i].reset();
    freeSet_[i].reset();
  }
  count_ = 0;
  ownIndex_ = -1;
  return 1;
}

bool CQVRWLock::CopyHandles(Handles& out, bool withSets) const {
  std::lock_guard lock(handleMutex_);
  if (!guard_ || !gate_ || !noHolders_) {
    return false;
  }
  out.guard = guard_;
  out.gate = gate_;
  out.noHolders = noHolders_;
  if (withSets) {
    for (int i = 0; i < count_; ++i) {
      out.gateSet.Add(gateSet_[i]);
    }
    out.gateSet.ownIndex = ownIndex_;
  }
  return true;
}

bool CQVRWLock::CopyFreeSet(SQVWaitSetCopy& out) const {
  std::lock_guard lock(handleMutex_);
  if (count_ <= 0) {
    return false;
  }
  for (int i = 0; i < count_; ++i) {
    out.Add(freeSet_[i]);
  }
  out.ownIndex = ownIndex_;
  return true;
}

void CQVRWLock::TakeFirstHold(int32_t exclusive, pk::Event& noHolders) {
  exclusive_.store(exclusive, kRelaxed);
  noHolders.Reset();
  state_.store(2, std::memory_order_release);
}

int CQVRWLock::Lock(int exclusive, uint32_t timeoutMs) {
  const int32_t s = state_.load(std::memory_order_acquire);
  if (s != 1 && s != 2) {
    return -2;
  }
  Handles h;
  if (!CopyHandles(h, true)) {
    return -2;
  }

  // Through the entry gate; it stays closed behind us until we open it.
  const int entered = h.gateSet.Wait(timeoutMs);
  if (entered != 1) {
    return entered;
  }
  if (!TakeGuard(*h.guard)) {
    h.gate->Set();
    return -2;
  }

  if (exclusive == 0) {
    if (holders_.load(kRelaxed) == 0) {
      TakeFirstHold(0, *h.noHolders);
    }
    holders_.fetch_add(1, kRelaxed);
    h.gate->Set();
    h.guard->Set();
    return 1;
  }

  if (holders_.load(kRelaxed) != 0) {
    // Wait for the holders to leave with the gate kept closed, so no new
    // reader enters meanwhile.
    h.guard->Set();
    SQVWaitSetCopy freeSet;
    if (!CopyFreeSet(freeSet)) {
      h.gate->Set();  // destroyed meanwhile
      return -2;
    }
    const int freed = freeSet.Wait(timeoutMs);
    if (!TakeGuard(*h.guard)) {
      h.gate->Set();
      return -2;
    }
    if (freed != 1) {
      h.gate->Set();
      h.guard->Set();
      return freed;
    }
  }
  if (holders_.load(kRelaxed) == 0) {
    TakeFirstHold(1, *h.noHolders);
  }
  holders_.fetch_add(1, kRelaxed);
  h.guard->Set();
  return 1;
}

bool CQVRWLock::GuardWhileHeld(Handles& h) {
  if (state_.load(std::memory_order_acquire) != 2 || !CopyHandles(h, false) || !TakeGuard(*h.guard)) {
    return false;
  }
  // Checked again under the guard: of two racing Unlocks of the last hold only
  // one may count it.
  if (state_.load(kRelaxed) != 2) {
    h.guard->Set();
    return false;
  }
  return true;
}

int CQVRWLock::Unlock() {
  Handles h;
  if (!GuardWhileHeld(h)) return -2;
  const int32_t left = holders_.fetch_sub(1, kRelaxed) - 1;
  const int32_t pending = pendingHolds_.exchange(0, kRelaxed);
  if (pending > 0) {
    // The lock passes on as shared holds of the hand-over parties.
    holders_.fetch_add(pending, kRelaxed);
    if (exclusive_.load(kRelaxed) != 0) {
      exclusive_.store(0, kRelaxed);
      h.gate->Set();
    }
  } else if (left == 0) {
    state_.store(1, std::memory_order_release);
    h.noHolders->Set();
    if (exclusive_.load(kRelaxed) != 0) {
      h.gate->Set();
    }
  }
  h.guard->Set();
  return 1;
}

int CQVRWLock::AddPendingHolds(int32_t n) {
  Handles h;
  if (n < 0 || !GuardWhileHeld(h)) return -2;
  pendingHolds_.fetch_add(n, kRelaxed);
  h.guard->Set();
  return 1;
}

pk::EventHandle CQVRWLock::NoHoldersEvent() const {
  std::lock_guard lock(handleMutex_);
  return noHolders_;
}
