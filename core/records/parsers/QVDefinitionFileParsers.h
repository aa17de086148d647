#pragma once
// The definition-file parsers the environment loads at start-up: the surface
// definitions (QVSurDef.ini), the device-parameter cache, the parameter cache
// and the export-information cache. Their formats come with the parsers'
// subsystem; until then each Load finds nothing, which start-up ignores as it
// ignores a missing file, and the parser stays empty.

#include <cstdint>
#include <filesystem>
#include <string>

// What the four parsers share: the file they were loaded from.
class CQVSWS_INI_FileParserBase {
 public:
  virtual ~CQVSWS_INI_FileParserBase() = default;
  // 1 loaded; 0 with error 21 when nothing was found to load.
  virtual int Load(const std::filesystem::path& path, int32_t* error);
  // The whole file text; 0 while nothing is loaded.
  virtual int WriteText(std::string* text);
  bool IsLoaded() const { return loaded_ != 0; }

 protected:
  int32_t loaded_ = 0;
};

class CQVSWS_SurfaceDef_FileParser final : public CQVSWS_INI_FileParserBase {};
class CQVSWS_DeviceParamCache_FileParser final : public CQVSWS_INI_FileParserBase {};
class CQVSWS_ParamCache_FileParser final : public CQVSWS_INI_FileParserBase {};
class CQVSWS_ExportInfoParser final : public CQVSWS_INI_FileParserBase {};
