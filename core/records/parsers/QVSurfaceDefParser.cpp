#include "core/records/parsers/QVSurfaceDefParser.h"

#include <cstring>
#include <new>
#include <string>

#include "core/records/params/QVSurfaceDef.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "platform/text/FixedText.h"

namespace pt = platform::text;
namespace px = platform::xml;

namespace {

constexpr const char* kApiWords[] = {"unspecific", "nv", "ati", "dwm", "unknown"};

void SetError(int32_t* error, int32_t code) {
  if (error != nullptr) *error = code;
}

int AppendDesktopDisplay(CQVTextBuilder& out, const SQVDesktopDisplay& d) {
  const int32_t api = d.gridIdent.tAPI >= 0 && d.gridIdent.tAPI <= kQVGridApiUnknown ? d.gridIdent.tAPI
                                                                                      : kQVGridApiUnknown;
  if (out.AppendFormat("  <DesktopDisplay name=\"%s\" core=\"%s\" posX=\"%.1i\" posY=\"%.1i\" sizeX=\"%.1i\" "
                       "sizeY=\"%.1i\" rows=\"%.1u\" cols=\"%.1u\" rotation=\"%.1i\" >\n",
                       QVEscapeAttr(d.name).c_str(), QVEscapeAttr(d.core).c_str(), d.posX, d.posY, d.sizeX, d.sizeY,
                       d.rows, d.cols, d.rotation) != 1 ||
      out.AppendFormat("    <GridIdent strOSDispID=\"%s\" gridDisplayID=\"%.1u\" tAPI=\"%s\" rotateGrid=\"%.1i\" "
                       "rotateDisplay=\"%.1i\" qRowConf=\"%.1u\" qColConf=\"%.1u\" dispW=\"%.1u\" dispH=\"%.1u\" />\n",
                       QVEscapeAttr(d.gridIdent.strOSDispID).c_str(), d.gridIdent.gridDisplayID, kApiWords[api],
                       d.gridIdent.rotateGrid, d.gridIdent.rotateDisplay, d.gridIdent.qRowConf, d.gridIdent.qColConf,
                       d.gridIdent.dispW, d.gridIdent.dispH) != 1) {
    return 0;
  }
  for (const SQVDesktopDisplayPart& part : d.parts) {
    if (out.AppendFormat("    <Part iRow=\"%.1u\" iCol=\"%.1u\" name=\"%s\" hwID=\"%s\"/>\n",
                         static_cast<uint32_t>(part.iRow), static_cast<uint32_t>(part.iCol),
                         QVEscapeAttr(part.name).c_str(), QVEscapeAttr(part.hwID).c_str()) != 1) {
      return 0;
    }
  }
  return out.Append("  </DesktopDisplay>\n\n");
}

}  // namespace

int32_t SQVCoreAddressList::Add(std::string_view address) noexcept {
  if (address.empty() || address.size() >= kQVDesktopCoreChars) return 0;
  for (const SQVCoreName& item : items) {
    if (pt::TextOf(item.name) == address) return 0;
  }
  SQVCoreName entry;
  std::memcpy(entry.name, address.data(), address.size());
  return items.Append(&entry) != nullptr ? 1 : -1;
}

void CQVSWS_SurfaceDef_FileParser::FreeContent() noexcept {
  logicalDisplays.Clear();
  bLogicalDisplaysRead = 0;
  FreeDesktopDisplayList(&desktopDisplays);
  externParams.Release();
  cores.items.Release();
}

void CQVSWS_SurfaceDef_FileParser::Clear() {
  FreeContent();
  CQVSWS_NoPlaceholder_FileParser::Clear();
}

void CQVSWS_SurfaceDef_FileParser::Release() { Clear(); }

int CQVSWS_SurfaceDef_FileParser::WriteText(CQVTextArray* text) {
  if (text == nullptr) return 0;
  try {
    CQVTextBuilder out(*text, kQVTextStep);
    if (QVAppendHeaderFormA(out) != 1) return 0;
    for (const SQVDesktopDisplay* d = desktopDisplays.first; d != nullptr; d = d->next) {
      if (AppendDesktopDisplay(out, *d) != 1) return 0;
    }
    std::string lists;
    if (QVWriteLogicalDisplaysXml(logicalDisplays, lists, false, false) != 1 ||
        QVWriteExternParamXml(externParams, lists) != 1 || out.Append(lists) != 1) {
      return 0;
    }
    for (const SQVCoreName& core : cores.items) {
      if (core.name[0] == '\0') continue;
      if (out.AppendFormat("  <Core ip=\"%s\" />\n", QVEscapeAttr(core.name).c_str()) != 1) return 0;
    }
    return QVAppendClosingLine(out);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int CQVSWS_SurfaceDef_FileParser::Load(const char* path, int32_t* error) {
  std::unique_ptr<px::Document> doc;
  if (LoadFrame(path, &doc, error) != 1) return 0;
  auto fail = [&] {
    Clear();
    SetError(error, kQVErrLoadFromFile);
    return 0;
  };
  try {
    const px::Node root = doc->SelectSingleNode("Qelvar");
    if (!root) return fail();
    // Desktop displays: a display the reader passes over (0) is left out,
    // one it fails on fails the file.
    FreeDesktopDisplayList(&desktopDisplays);
    SQVDesktopDisplay* display = nullptr;
    for (const px::Node e : root.ChildElements("DesktopDisplay")) {
      if (display == nullptr) display = SQVDesktopDisplay::New();
      if (display == nullptr) return fail();
      display->Reset();
      const int result = display->ReadXml(e);
      if (result == 1) {
        desktopDisplays.Append(display);
        display = nullptr;
      } else if (result != 0) {
        DeleteDesktopDisplay(display);
        return fail();
      }
    }
    DeleteDesktopDisplay(display);
    desktopDisplays.cursor = desktopDisplays.first;

    logicalDisplays.Clear();
    for (const px::Node e : root.ChildElements("logicalDisplay")) {
      auto* logical = new (std::nothrow) SQVLogicalDisplay();
      if (logical == nullptr) return fail();
      logical->Init();
      if (QVReadLogicalDisplayXml(logical, e) != 1) {
        SQVLogicalDisplay::Delete(logical);
        return fail();
      }
      logicalDisplays.PushBack(logical);
    }
    bLogicalDisplaysRead = 1;

    if (QVReadExternParamXml(&externParams, root) != 1) return fail();

    cores.Clear();
    for (const px::Node e : root.ChildElements("Core")) {
      char ip[kQVDesktopCoreChars];
      if (QVReadNarrowAttr(e, "ip", ip) != 1) continue;
      if (cores.Add(pt::TextOf(ip)) < 0) return fail();
    }
  } catch (const std::bad_alloc&) {
    return fail();
  }
  bLoaded = 1;
  SetError(error, kQVErrNone);
  return 1;
}

int CQVSWS_SurfaceDef_FileParser::FindDisplay(const char16_t* hwID, char16_t (&name)[kQVDesktopNameChars],
                                               char (&core)[kQVDesktopCoreChars]) const {
  std::memset(name, 0, sizeof name);
  std::memset(core, 0, sizeof core);
  if (hwID == nullptr || hwID[0] == u'\0') return 0;
  const std::u16string_view id(hwID);
  SQVLogicalDisplay* logical = nullptr;
  if (logicalDisplays.FindSingleByHwID(&logical, hwID) == 1 && logical != nullptr) {
    pt::CopyText(name, pt::TextOf(logical->name));
    pt::CopyText(core, pt::TextOf(logical->members.buffer[0].core));
    return 1;
  }
  for (const SQVDesktopDisplay* d = desktopDisplays.first; d != nullptr; d = d->next) {
    if (pt::TextOf(d->strIdent) == id) {
      pt::CopyText(name, pt::TextOf(d->name));
      pt::CopyText(core, pt::TextOf(d->core));
      return 1;
    }
  }
  for (const SQVDesktopDisplay* d = desktopDisplays.first; d != nullptr; d = d->next) {
    for (const SQVDesktopDisplayPart& part : d->parts) {
      if (pt::TextOf(part.hwID) == id) {
        pt::CopyText(name, pt::TextOf(part.name));
        pt::CopyText(core, pt::TextOf(d->core));
        return 1;
      }
    }
  }
  return 0;
}
