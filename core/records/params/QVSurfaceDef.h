#pragma once
// The surface definition file QVSurDef.ini and the logicalDisplay element.
// The file, in this order:
//
//   <?xml version="1.0" encoding="ISO-8859-1"?>
//   <Qelvar>
//     <File version="1.0.0" build="11064"/>
//
//     DesktopDisplay elements      (SQVDesktopDisplay::AppendText)
//     logicalDisplay elements      (QVWriteLogicalDisplaysXml)
//     ExternParam elements         (QVWriteExternParamXml)
//     <Core ip="..." />            one line per core address
//   </Qelvar>
//
// A logical display as written:
//
//   <logicalDisplay bAvailable="1" name="..." idString="..." >
//     <topology rows="1" cols="2" />
//     <display iRow="0" iCol="0" posX="0" posY="0" sizeX="1920" sizeY="1080" hwID="..." core="" />
//     <display iRow="0" iCol="1" ... core="10.0.0.2" ><![CDATA[info text]]></display>
//   </logicalDisplay>
//
// Attribute values are escaped and a "]]>" inside the text is split across
// two CDATA sections, so any name or text reads back unchanged. Narrow text
// is written as its bytes; bytes that are not UTF-8 (files of other systems)
// read as Latin-1.

#include <cstdint>
#include <string>

#include "core/records/params/QVLogicalDisplay.h"

namespace platform::xml {
class Node;
}

inline constexpr uint32_t kQVSurfaceDefBuild = 11064;

// The core's logical displays as loaded from the file.
struct SQVSurfaceDefPlain {
  int32_t bLoaded = 0;
  int32_t iReserved = 0;
};
static_assert(sizeof(SQVSurfaceDefPlain) == 8);

struct SQVSurfaceDef : SQVSurfaceDefPlain {
  uint64_t qPlainSize = sizeof(SQVSurfaceDefPlain);
  SQVLogicalDisplayList list;

  // The list cleared, bLoaded 0.
  void Release() noexcept {
    list.Clear();
    bLoaded = 0;
  }
  // The source's list and bLoaded. 1; 0 with this list cleared and bLoaded 0.
  int32_t Assign(const SQVSurfaceDef& source) noexcept;
};

// Reads one logicalDisplay element into an initialised record. 1 for a
// valid logical display; 0 for a null node or an element read whole whose
// result is not valid; -1 when the element is refused (record reset, the
// reason logged): no or an unusable name or idString, no topology child, no
// display child, or a display child that is not a valid member.
int32_t QVReadLogicalDisplayXml(SQVLogicalDisplay* display, platform::xml::Node node);

// Appends the elements of every writable logical display of list (named,
// identified, a grid, at least one valid member) to text: with header the
// text is first emptied and the file header written, with closing the
// closing root tag is appended. 1; 0 when the text cannot grow (what was
// appended stays).
int32_t QVWriteLogicalDisplaysXml(const SQVLogicalDisplayList& list, std::string& text, bool header,
                                  bool closing) noexcept;

// The file's header (declaration, root, File element) and its closing tag.
void QVAppendSurfaceDefHeader(std::string& text);
void QVAppendSurfaceDefClosing(std::string& text);
