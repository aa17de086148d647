#pragma once
// One HTTP response the core received as a client: its status, the two
// content headers the core evaluates, the head text and the body. The
// network transport's response receiver fills it; its users (export and
// transfer tasks, the surface-definition update from remote cores, the
// script host, the clients of hardware warp devices) make one record per
// request, read bComplete first, then iStatus and the body.
//
// The record owns its four byte arrays; there is no copy. Also here: the
// tables that turn a status code into its position and a Content-Type value
// into its kind, which the receiver uses.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "core/runtime/base/QVArray.h"

// iStatusIndex of a status code outside the table.
inline constexpr uint32_t kQVHttpStatusOther = 9;

// tContent values; 4 is not used.
inline constexpr int32_t kQVHttpContentNone = 0;
inline constexpr int32_t kQVHttpContentTextPlain = 1;
inline constexpr int32_t kQVHttpContentTextHtml = 2;
inline constexpr int32_t kQVHttpContentJson = 3;
inline constexpr int32_t kQVHttpContentFormUrlEncoded = 5;
inline constexpr int32_t kQVHttpContentOctetStream = 6;
inline constexpr int32_t kQVHttpContentMultipart = 7;
inline constexpr int32_t kQVHttpContentImage = 8;

// The position of a status code in the table 204, 200, 201, 202, 301, 400,
// 404, 500, 503; kQVHttpStatusOther for any other code.
uint32_t QVHttpStatusIndex(uint32_t status) noexcept;
// The status code at a table position; 0 for kQVHttpStatusOther and beyond.
uint32_t QVHttpStatusAt(uint32_t index) noexcept;
// The kind of a Content-Type header value: the media type before any ';'
// parameters, blanks around it ignored, compared without regard to case
// (text/plain 1, text/html 2, text/json and application/json 3,
// application/x-www-form-urlencoded 5, application/octet-stream 6,
// multipart/form-data 7, image/ with any subtype 8, anything else 0).
int32_t QVHttpContentKind(std::string_view contentType) noexcept;
// Kinds 1 to 3 are text: their body ends with a NUL.
inline bool QVHttpContentIsText(int32_t kind) noexcept { return kind >= 1 && kind <= 3; }

struct SQVHttpResponse {
  int32_t bComplete = 0;
  uint32_t iStatus = 0;
  uint32_t iStatusIndex = 0;
  uint64_t qContentLength = 0;
  int32_t tContent = 0;
  uint64_t plainSize = kPlainSize;
  // Scratch memory of one receive call.
  CQVArrayT<uint8_t> chunk;
  // The head up to the empty line, ended by a NUL in place of its CR LF
  // CR LF.
  CQVArrayT<uint8_t> head;
  // The bytes after the empty line; a text body ends with a NUL.
  CQVArrayT<uint8_t> body;
  // The boundary of a multipart/form-data response, NUL-terminated.
  CQVArrayT<uint8_t> boundary;

  // The five fields above, with the padding behind tContent.
  static constexpr uint64_t kPlainSize = 32;

  SQVHttpResponse() noexcept = default;
  ~SQVHttpResponse() { Release(); }
  SQVHttpResponse(const SQVHttpResponse&) = delete;
  SQVHttpResponse& operator=(const SQVHttpResponse&) = delete;

  // Plain part zero, plain-size word set, the four arrays empty without
  // memory. Memory a record held before is freed.
  SQVHttpResponse* Init() noexcept;
  // Frees the chunk, head, body and boundary memory in this order (element
  // sizes stay) and zeroes the plain part; the record can be filled again.
  // Harmless on an empty record and when repeated.
  void Release() noexcept;
  // Before a new request: plain part zero and the four counts zero, the
  // memory kept for reuse.
  void Reset() noexcept;
};
static_assert(offsetof(SQVHttpResponse, iStatusIndex) == 8);
static_assert(offsetof(SQVHttpResponse, qContentLength) == 16);
static_assert(offsetof(SQVHttpResponse, tContent) == 24);
static_assert(offsetof(SQVHttpResponse, plainSize) == SQVHttpResponse::kPlainSize);
static_assert(offsetof(SQVHttpResponse, chunk) == 40);
