#include "core/runtime/sync/QVRWLock.h"

#include "core/runtime/sync/QVCoreAbort.h"

namespace pk = platform::kernel;

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

}  // namespace

int CQVRWLock::Create(const pk::EventHandle& owner) {
  std::lock_guard guard(guard_);
  std::lock_guard lock(handleMutex_);
  if (state_.load(kRelaxed) != 0) {
    return 0;
  }
  gate_ = pk::CreateEvent(false, true);
  noHolders_ = pk::CreateEvent(true, true);
  if (!gate_ || !noHolders_) {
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
  std::lock_guard guard(guard_);
  std::lock_guard lock(handleMutex_);
  state_.store(0, std::memory_order_release);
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

bool CQVRWLock::CopyGateSet(SQVWaitSetCopy& out) const {
  std::lock_guard lock(handleMutex_);
  if (count_ <= 0) {
    return false;
  }
  for (int i = 0; i < count_; ++i) {
    out.Add(gateSet_[i]);
  }
  out.ownIndex = ownIndex_;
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

void CQVRWLock::TakeFirstHold(int32_t exclusive) {
  exclusive_.store(exclusive, kRelaxed);
  noHolders_->Reset();
  state_.store(2, std::memory_order_release);
}

int CQVRWLock::Lock(int exclusive, uint32_t timeoutMs) {
  const int32_t s = state_.load(std::memory_order_acquire);
  if (s != 1 && s != 2) {
    return -2;
  }
  SQVWaitSetCopy gateSet;
  if (!CopyGateSet(gateSet)) {
    return -2;
  }
  pk::Event& gate = *gateSet.keep[gateSet.ownIndex];

  // Through the entry gate; it stays closed behind us until we open it.
  const int entered = gateSet.Wait(timeoutMs);
  if (entered != 1) {
    return entered;
  }
  std::unique_lock guard(guard_);
  if (state_.load(kRelaxed) == 0) {
    gate.Set();  // destroyed meanwhile
    return -2;
  }

  if (exclusive == 0) {
    if (holders_.load(kRelaxed) == 0) {
      TakeFirstHold(0);
    }
    holders_.fetch_add(1, kRelaxed);
    gate_->Set();
    return 1;
  }

  if (holders_.load(kRelaxed) != 0) {
    // Wait for the holders to leave with the gate kept closed, so no new
    // reader enters meanwhile.
    guard.unlock();
    SQVWaitSetCopy freeSet;
    if (!CopyFreeSet(freeSet)) {
      gate.Set();  // destroyed meanwhile
      return -2;
    }
    const int freed = freeSet.Wait(timeoutMs);
    guard.lock();
    if (state_.load(kRelaxed) == 0) {
      gate.Set();
      return -2;
    }
    if (freed != 1) {
      gate_->Set();
      return freed;
    }
  }
  if (holders_.load(kRelaxed) == 0) {
    TakeFirstHold(1);
  }
  holders_.fetch_add(1, kRelaxed);
  return 1;
}

int CQVRWLock::Unlock() {
  if (state_.load(std::memory_order_acquire) != 2) return -2;
  std::lock_guard guard(guard_);
  // Checked again under the guard: of two racing Unlocks of the last hold only
  // one may count it.
  if (state_.load(kRelaxed) != 2) return -2;
  const int32_t left = holders_.fetch_sub(1, kRelaxed) - 1;
  const int32_t pending = pendingHolds_.exchange(0, kRelaxed);
  if (pending > 0) {
    // The lock passes on as shared holds of the hand-over parties.
    holders_.fetch_add(pending, kRelaxed);
    if (exclusive_.load(kRelaxed) != 0) {
      exclusive_.store(0, kRelaxed);
      gate_->Set();
    }
  } else if (left == 0) {
    state_.store(1, std::memory_order_release);
    noHolders_->Set();
    if (exclusive_.load(kRelaxed) != 0) {
      gate_->Set();
    }
  }
  return 1;
}

int CQVRWLock::AddPendingHolds(int32_t n) {
  if (n < 0 || state_.load(std::memory_order_acquire) != 2) return -2;
  std::lock_guard guard(guard_);
  if (state_.load(kRelaxed) != 2) return -2;
  pendingHolds_.fetch_add(n, kRelaxed);
  return 1;
}

pk::EventHandle CQVRWLock::NoHoldersEvent() const {
  std::lock_guard lock(handleMutex_);
  return noHolders_;
}
