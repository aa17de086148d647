#pragma once
// One queued command for another core: a plain header, the payload bytes and
// the links of the queue that owns it. The network code fills and runs it;
// the record itself comes from new and goes through Delete.

#include <cstddef>
#include <cstdint>

#include "core/runtime/base/QVArray.h"

class CQVAgent;

struct SQVNetCommand {
  int32_t code = 0;      // command of the network controller's table
  uint32_t bAnswer = 0;  // non-zero: the record comes back to the issuer
  uint32_t result = 0;   // error code of the outcome, 0 before
  CQVAgent* pIssuer = nullptr;
  int32_t issuerKind = 0;  // the issuer's agent kind; 3 none
  int32_t idSecond = 0;
  int32_t secondKind = 0;
  int32_t callerValue = 0;
  // A payload the issuer already compressed: kind and raw size; 0 when not.
  int32_t tCompression = 0;
  int32_t reservedCompression = 0;
  int64_t qUncompressed = 0;
  char connection[72] = {};  // address text of the remote core
  uint64_t bInFlight = 0;
  // Size of the plain part above; copies of the header copy that many bytes.
  uint64_t qPlainSize = kPlainSize;
  CQVArrayT<uint8_t> payload;
  SQVNetCommand* pNext = nullptr;
  SQVNetCommand* pPrev = nullptr;

  static constexpr uint64_t kPlainSize = 136;

  // Frees the payload bytes and then the record; null is ignored. The links
  // are not followed: the queue unlinks the record first.
  static void Delete(SQVNetCommand* command);
};
static_assert(offsetof(SQVNetCommand, pIssuer) == 16);
static_assert(offsetof(SQVNetCommand, tCompression) == 40);
static_assert(offsetof(SQVNetCommand, connection) == 56);
static_assert(offsetof(SQVNetCommand, bInFlight) == 128);
static_assert(offsetof(SQVNetCommand, qPlainSize) == SQVNetCommand::kPlainSize);
static_assert(offsetof(SQVNetCommand, payload) == 144);
static_assert(offsetof(SQVNetCommand, pNext) == 184);
static_assert(sizeof(SQVNetCommand) == 200);
