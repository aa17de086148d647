#pragma once
// A small surface definition file for the tests: writes QVSurDef.ini in the
// file's order from the element writers and loads it back with the element
// readers, failing the whole load on one refused element as the file's
// parser does. The parser of the definition files replaces it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/records/params/QVDesktopDisplay.h"
#include "core/records/params/QVDesktopDisplayList.h"
#include "core/records/params/QVExternParam.h"
#include "core/records/params/QVSurfaceDef.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "platform/text/FixedText.h"
#include "platform/text/Format.h"
#include "platform/xml/Document.h"
#include "platform/xml/Node.h"

namespace surfacedef_harness {

struct SurfaceFile {
  SQVDesktopDisplayParam desktop;
  SQVSurfaceDef surface;
  SQVExternParamSet externs;
  std::vector<std::string> cores;

  void Release() {
    desktop.Release();
    surface.Release();
    externs.Release();
    cores.clear();
  }
};

inline std::string WriteText(const SurfaceFile& file) {
  std::string text;
  QVAppendSurfaceDefHeader(text);
  for (const SQVDesktopDisplay* d = file.desktop.list.first; d != nullptr; d = d->next) d->AppendText(text);
  if (QVWriteLogicalDisplaysXml(file.surface.list, text, false, false) != 1) return {};
  if (QVWriteExternParamXml(file.externs, text) != 1) return {};
  for (const std::string& ip : file.cores) {
    if (!ip.empty()) platform::text::AppendFormat(text, "  <Core ip=\"%s\" />\n", ip.c_str());
  }
  QVAppendSurfaceDefClosing(text);
  return text;
}

// 1 loaded; 0 with the error: kQVErrLoadFromFile for a file that does not
// parse, has no Qelvar/File or holds an element that is refused.
inline int Load(SurfaceFile& file, const std::filesystem::path& path, int32_t* error) {
  namespace px = platform::xml;
  file.Release();
  *error = kQVErrLoadFromFile;
  px::Document doc;
  if (!doc.Load(path).Ok()) return 0;
  const px::Node root = doc.Root();
  if (root.IsNull() || root.Name() != "Qelvar" || root.FirstChildElement("File").IsNull()) return 0;
  if (file.desktop.ReadXml(root) < 0) return 0;

  for (px::Node e : root.ChildElements("logicalDisplay")) {
    auto* display = new SQVLogicalDisplay;
    display->Init();
    if (QVReadLogicalDisplayXml(display, e) != 1) {
      SQVLogicalDisplay::Delete(display);
      file.surface.list.Clear();
      return 0;
    }
    file.surface.list.PushBack(display);
  }
  file.surface.list.cursor = file.surface.list.first;
  file.surface.bLoaded = 1;

  if (QVReadExternParamXml(&file.externs, root) != 1) return 0;
  for (px::Node e : root.ChildElements("Core")) {
    const std::optional<std::string> ip = e.Attribute("ip");
    if (!ip || ip->empty() || ip->size() > 71) continue;
    bool known = false;
    for (const std::string& have : file.cores) known = known || have == *ip;
    if (!known) file.cores.push_back(*ip);
  }
  *error = kQVErrNone;
  return 1;
}

}  // namespace surfacedef_harness
