#pragma once
// The definition- and cache-file parsers the environment keeps: the surface
// definitions (QVSurDef.ini), the device-parameter cache, the parameter
// cache and the export-information cache, on their common base.

#include <cstdint>

#include "core/records/parsers/QVDeviceParamCacheParser.h"
#include "core/records/parsers/QVExportInfoParser.h"
#include "core/records/parsers/QVParamCacheParser.h"
#include "core/records/parsers/QVParserBase.h"
#include "core/records/parsers/QVSurfaceDefParser.h"
