#pragma once
// The surface definition file QVSurDef.ini: the desktop displays of every
// core (with their grid parts), the logical displays built from them, the
// configuration of external warp devices and the addresses of the cores
// that take part. Written as
//
//   header (form A)
//   <DesktopDisplay ...> with GridIdent and Part lines, then an empty line
//   logicalDisplay elements
//   ExternParam elements
//   <Core ip="..." /> per core address
//   </Qelvar>

#include <cstdint>

#include "core/records/params/QVDesktopDisplay.h"
#include "core/records/params/QVDesktopDisplayList.h"
#include "core/records/params/QVExternParam.h"
#include "core/records/params/QVLogicalDisplay.h"
#include "core/records/parsers/QVParserBase.h"

// The core addresses of the file: texts of at most 71 bytes, no two equal.
struct SQVCoreAddressList {
  CQVArrayT<SQVCoreName> items;

  void Clear() noexcept { items.count = 0; }
  // 1 appended; 0 empty, too long or listed already; -1 out of memory.
  int32_t Add(std::string_view address) noexcept;
};

class CQVSWS_SurfaceDef_FileParser final : public CQVSWS_NoPlaceholder_FileParser {
 public:
  // Content, in order.
  SQVLogicalDisplayList logicalDisplays;
  // 1 once the logical displays were read (also when there were none).
  int32_t bLogicalDisplaysRead = 0;
  SQVDesktopDisplayList desktopDisplays;
  SQVExternParamSet externParams;
  SQVCoreAddressList cores;

  CQVSWS_SurfaceDef_FileParser() noexcept { tKind = kQVParserSurfaceDef; }
  ~CQVSWS_SurfaceDef_FileParser() override { FreeContent(); }

  // The four lists freed, the flag 0, the base cleared.
  void Clear() override;
  void Release() override;
  // The whole file, whatever the lists hold. 1; 0 when the text cannot
  // grow or a list writer fails.
  int WriteText(CQVTextArray* text) override;
  // 1 loaded; 0 with 5, 48, 75, or 119 for a file without Qelvar or with a
  // display, logical display or external parameter element that fails
  // (the parser then cleared).
  int Load(const char* path, int32_t* error) override;

  // The display name and core of a hardware id: a single-display logical
  // display carrying it, else a desktop display with that id, else a grid
  // part with it (the display's core). 1 found; 0 with both outputs empty.
  int FindDisplay(const char16_t* hwID, char16_t (&name)[kQVDesktopNameChars],
                  char (&core)[kQVDesktopCoreChars]) const;

 private:
  void FreeContent() noexcept;
};
