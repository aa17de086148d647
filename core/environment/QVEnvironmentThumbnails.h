#pragma once
// The file-usage record the front end fills (init buffer of a control-data
// record of type 90) and the export type names FileUsage.ini uses. The
// environment's thumbnail and file-usage operations are declared in
// QVEnvironment.h.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

inline constexpr uint32_t kQVCtrlFileUsage = 90;

struct SQVUMA_FileUsageCache {
  char lastQvs[260];
  // 1..18 (QVExportTypeName); anything else writes no type.
  int32_t lastExportType;
  char lastExportPath[260];
  char lastExportPrefix[260];
  char lastRecalibScript[260];
  int32_t reserved;
};
static_assert(std::is_trivially_copyable_v<SQVUMA_FileUsageCache>);
static_assert(sizeof(SQVUMA_FileUsageCache) == 1048);
static_assert(offsetof(SQVUMA_FileUsageCache, lastExportType) == 260);
static_assert(offsetof(SQVUMA_FileUsageCache, lastExportPath) == 264);
static_assert(offsetof(SQVUMA_FileUsageCache, lastRecalibScript) == 784);

// "vwf separated" (1) to "DELTA" (18); null outside 1..18.
const char* QVExportTypeName(int32_t type);

// The JSON text of FileUsage.ini for record: members only for fields that
// are not empty, backslashes of the three paths as '/', quote, backslash and
// control characters escaped. False when a field has no terminating NUL.
bool QVBuildFileUsageJson(const SQVUMA_FileUsageCache& record, std::string* json);
