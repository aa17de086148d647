#include "core/records/datasets/QVContentCache.h"

#include "core/runtime/agents/QVAgent.h"

int SQVContentCache::Request(SQVContentCacheRequest* request, CQVAgent* agent) noexcept {
  if (request == nullptr || agent == nullptr) return 0;
  if (request->tOperation < kFirstOperation || request->tOperation > kLastOperation) return 0;
  const SQVContentCacheDone entry{agent, agent->id, request->tOperation, request->iEntryId,
                                  request->iFrameId};
  if (done.Append(&entry) == nullptr) return -1;
  request->iResult = iAnswer;
  return iAnswer;
}

void SQVContentCache::RemoveAgent(const CQVAgent* agent) noexcept {
  if (agent == nullptr) return;
  // An agent without an id owns nothing by id.
  const bool byId = agent->id >= 0;
  for (uint64_t i = 0; i < entries.count;) {
    const SQVContentCacheEntry& e = entries[i];
    if (byId && e.iAgentId == agent->id && e.qUsers <= 0) {
      entries.RemoveAt(i);
    } else {
      ++i;
    }
  }
  for (uint64_t i = 0; i < frames.count;) {
    const SQVContentCacheFrame& f = frames[i];
    if (f.agent == agent || (byId && f.iAgentId == agent->id)) {
      frames.RemoveAt(i);
    } else {
      ++i;
    }
  }
}

int SQVContentCache::AddEntry(int32_t agentId, int32_t entryId, int32_t users) noexcept {
  const SQVContentCacheEntry e{agentId, entryId, users};
  return entries.Append(&e) != nullptr ? 1 : -1;
}

int SQVContentCache::AddFrame(CQVAgent* agent, int32_t agentId, int32_t frameId) noexcept {
  const SQVContentCacheFrame f{agent, agentId, frameId};
  return frames.Append(&f) != nullptr ? 1 : -1;
}

void SQVContentCache::Release() noexcept {
  entries.Release();
  frames.Release();
  done.Release();
  iAnswer = 1;
}
