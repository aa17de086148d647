#pragma once
// Stand-in for the presentation start parameter record and its list, with
// what the idle scheduler's start-parameter data set does with them (keyed
// by the agent id in the second word, copied, deleted). The presentation
// records replace this file when they are built; names and operations stay.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVArray.h"
#include "core/runtime/base/QVList.h"

inline constexpr size_t kQVPresentStartPlainBytes = 664;

struct SQVPresentResourceParam {
  uint8_t bytes[1056] = {};
};
static_assert(sizeof(SQVPresentResourceParam) == 1056);

struct SQVPresentStartParam {
  // The 664-byte plain part: bUsed, the agent id (uidPipe), then the rest.
  int32_t bUsed = 0;
  int32_t uidPipe = -1;
  uint8_t plainRest[kQVPresentStartPlainBytes - 8] = {};
  CQVArrayT<SQVPresentResourceParam> resources;
  // The playlist text from the core heap; null when absent.
  char* Playlist = nullptr;
  SQVPresentStartParam* next = nullptr;
  SQVPresentStartParam* previous = nullptr;

  SQVPresentStartParam() noexcept { Init(this); }
  ~SQVPresentStartParam() { ReleaseOwned(); }
  SQVPresentStartParam(const SQVPresentStartParam&) = delete;
  SQVPresentStartParam& operator=(const SQVPresentStartParam&) = delete;

  // The defaults: plain part zeroed, uidPipe -1, the words at 312 and 388
  // set to 5 and -1, no entries, no playlist, no links. Returns the record.
  static SQVPresentStartParam* Init(SQVPresentStartParam* record) noexcept;
  // Frees entries and playlist and deletes the record; null is ignored.
  static void Delete(SQVPresentStartParam* record) noexcept;

  // Plain part, entries and playlist of other (links kept). 1, or 0 when
  // memory ran out (this record is then back at its defaults).
  int CopyFrom(const SQVPresentStartParam& other) noexcept;
  void ReleaseOwned() noexcept;
};

struct SQVPresentStartParamList {
  uint64_t qReserved = 0;
  CQVListT<SQVPresentStartParam> list;

  // Deletes every record.
  void DeleteList() noexcept { list.Clear(); }
  SQVPresentStartParam* FindByAgent(int32_t agentId) const noexcept {
    for (SQVPresentStartParam* p = list.first; p != nullptr; p = p->next) {
      if (p->uidPipe == agentId) return p;
    }
    return nullptr;
  }
};
