#pragma once
// The shared frame cache of the presentation content, as far as the data set
// "CURRENT_CONTENTCACHE" calls it: carrying out a request (operations 1 to
// 10) on behalf of an agent, and forgetting an agent's entries and frames.
//
// This is a stand-in. The cache itself belongs to the map algorithms
// (core/maps), which are built on the data sets and so cannot be linked by
// them; the data set therefore holds this record, whose body the cache's
// owner replaces while keeping these operations. Until then the cache only
// records what it is asked to do: every request it carries out becomes an
// entry of `done`, and entries and frames are put in by their producers
// (AddEntry, AddFrame), so that forgetting an agent can be seen at work.
//
// No lock of its own: the data set's lock guards it.

#include <cstdint>

#include "core/runtime/base/QVArray.h"

class CQVAgent;

// A request to the cache: the operation and its fields. The cache's owner
// fixes the fields each operation reads; `iResult` is written back.
struct SQVContentCacheRequest {
  int32_t tOperation = 0;
  int32_t iEntryId = -1;
  int32_t iFrameId = -1;
  int32_t iValue = 0;
  int64_t qValue = 0;
  void* pData = nullptr;
  int32_t iResult = 0;
  int32_t iReserved = 0;
};

// One cache entry: the id of the agent it was made for, its own id and the
// number of users that hold it now.
struct SQVContentCacheEntry {
  int32_t iAgentId = -1;
  int32_t iEntryId = -1;
  int32_t qUsers = 0;
};

// One cached frame: the agent it belongs to, by pointer or by id.
struct SQVContentCacheFrame {
  CQVAgent* agent = nullptr;
  int32_t iAgentId = -1;
  int32_t iFrameId = -1;
};

// What the cache was asked to do: the agent, its id and the request.
struct SQVContentCacheDone {
  CQVAgent* agent = nullptr;
  int32_t iAgentId = -1;
  int32_t tOperation = 0;
  int32_t iEntryId = -1;
  int32_t iFrameId = -1;
};

struct SQVContentCache {
  static constexpr int32_t kFirstOperation = 1;
  static constexpr int32_t kLastOperation = 10;

  CQVArrayT<SQVContentCacheEntry> entries;
  CQVArrayT<SQVContentCacheFrame> frames;
  CQVArrayT<SQVContentCacheDone> done;
  // The answer of every request carried out (1 unless a test says otherwise).
  int32_t iAnswer = 1;

  // Carries out the request on behalf of the agent: 0 for an operation
  // outside 1 to 10 or without an agent, -1 when it could not be recorded,
  // else the cache's answer (also written to iResult).
  int Request(SQVContentCacheRequest* request, CQVAgent* agent) noexcept;
  // Removes the entries made for the agent's id that nobody uses (entries in
  // use stay) and every frame of the agent, by pointer or by its id.
  void RemoveAgent(const CQVAgent* agent) noexcept;

  int AddEntry(int32_t agentId, int32_t entryId, int32_t users) noexcept;
  int AddFrame(CQVAgent* agent, int32_t agentId, int32_t frameId) noexcept;
  // Frees everything.
  void Release() noexcept;
};
