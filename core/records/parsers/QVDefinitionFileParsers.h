#pragma once
// The definition- and cache-file parsers the environment keeps: the surface
// definitions (QVSurDef.ini), the device-parameter cache, the parameter
// cache and the export-information cache, on their common base.

#include <cstdint>

#include "core/records/parsers/QVDeviceParamCacheParser.h"
#include "core/records/parsers/QVExportInfoParser.h"
#include "core/records/parsers/QVParserBase.h"
#include "core/records/parsers/QVSurfaceDefParser.h"

// Until its format is in, the parameter cache's Load finds nothing (error
// 21), which start-up ignores as it ignores a missing file.
class CQVSWS_ParamCache_FileParser final : public CQVSWS_NoPlaceholder_FileParser {
 public:
  CQVSWS_ParamCache_FileParser() noexcept { tKind = kQVParserParamCache; }
  int Load(const char* path, int32_t* error) override;
};
