#pragma once
// Who issued a task or request: the core itself, a front end, a remote core,
// a controlling process or the project designer. Export tasks and the
// export-information cache carry one.

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "platform/xml/Node.h"

// Source kinds (tSource).
inline constexpr int32_t kQVSourceCore = 0;
inline constexpr int32_t kQVSourceGui = 1;
inline constexpr int32_t kQVSourceNetwork = 2;
inline constexpr int32_t kQVSourceProcess = 3;
inline constexpr int32_t kQVSourceProjectDesign = 4;
inline constexpr int32_t kQVSourceUndefined = 5;

struct SQVDataSource {
  uint32_t bValid = 0;
  int32_t tSource = kQVSourceUndefined;
  char idString[72] = {};
  int32_t id = -1;

  // Not valid, kind 5, empty text, id -1.
  void Reset() noexcept;
  // Stores the kind clamped to 0..5, the id (below -1 stored as -1) and the
  // text (null or empty zeroes the field; one that does not fit is taken as
  // not given). Validity follows the kind passed in: core needs an id >= 0,
  // gui and process are always valid, network needs an id >= 0 and a text,
  // projectdesign a text; anything else is invalid. Returns the flag.
  uint32_t Set(int32_t kind, int32_t sourceId, const char* text) noexcept;
  // Resets, then reads tSource (a kind name in any case; other or missing:
  // 5), id (missing or not a number: -1) and idString and stores them as Set
  // does. Returns the validity; 0 for a null node.
  uint32_t ReadXml(platform::xml::Node node) noexcept;
};
static_assert(std::is_trivially_copyable_v<SQVDataSource>);
static_assert(sizeof(SQVDataSource) == 84);

// "core", "gui", "network", "process", "projectdesign"; "undef" for any
// other kind.
const char* QVDataSourceKindName(int32_t kind) noexcept;
