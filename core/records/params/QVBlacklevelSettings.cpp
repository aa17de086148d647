// The black-level settings file: saving and loading the adjustment of all
// displays or of one, and exporting a display's black-level map.
//
// The file is the document's text as UTF-16LE code units without a
// byte-order mark, although its declaration names ISO-8859-1; it is read as
// UTF-16LE whatever the declaration says.
//
// The paths come with the front end's commands, which the network command
// receiver may forward from another core: files are written only at
// absolute paths without ".." components, through the atomic writer, and
// every file written or failed is logged with its path.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/params/QVBlacklevelAdjustSet.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"
#include "platform/xml/Document.h"
#include "platform/xml/Node.h"

namespace {

constexpr const char* kSettingsVersion = "6.2.2";
constexpr const char* kSettingsBuild = "11064";
constexpr size_t kMaxPathChars = 259;
constexpr float kGainEpsilon = 1e-7f;

// A path that a command may write at.
bool IsWritablePath(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  for (const auto& part : std::filesystem::path(path)) {
    if (part == "..") return false;
  }
  return true;
}

// Writes the document's text as UTF-16LE. True when the file was written.
bool SaveDocument(const platform::xml::Document& doc, const char* path) {
  if (!IsWritablePath(path)) {
    LogPrintf(0, 2, "Black-level settings: not saved at \"%s\": the path must be absolute, without \"..\".", path);
    return false;
  }
  const std::u16string text = platform::text::Utf8ToUtf16(doc.Xml());
  if (QVSaveXmlTextFile(text.c_str(), path) != 1) {
    LogPrintf(0, 2, "Black-level settings: saving \"%s\" failed.", path);
    return false;
  }
  LogPrintf(0, 0, "Black-level settings written to \"%s\".", path);
  return true;
}

// Reads the file as UTF-16LE and parses it. True when parsed.
bool LoadDocument(platform::xml::Document& doc, const char* path) {
  CQVArrayT<char16_t> text;
  if (QVLoadXmlTextFile(&text, path) != 1 || text.count == 0) return false;
  const std::string utf8 = platform::text::Utf16ToUtf8(std::u16string_view(text.buffer, text.count - 1));
  return doc.LoadXml(utf8).Ok();
}

bool SameText(const char16_t* a, const char16_t* b, size_t n) {
  return platform::text::BoundedLength(a, n) == platform::text::BoundedLength(b, n) &&
         std::memcmp(a, b, platform::text::BoundedLength(a, n) * sizeof(char16_t)) == 0;
}

bool SameText(const char* a, const char* b, size_t n) {
  return platform::text::BoundedLength(a, n) == platform::text::BoundedLength(b, n) &&
         std::memcmp(a, b, platform::text::BoundedLength(a, n)) == 0;
}

}  // namespace

int QVCreateSettingsDocument(platform::xml::Node* root, platform::xml::Document* document,
                             int32_t* comInitialised) noexcept {
  if (comInitialised != nullptr) *comInitialised = 0;
  if (root != nullptr) *root = platform::xml::Node();
  if (document == nullptr) return 0;
  try {
    document->Clear();
    platform::xml::Node qelvar;
    platform::xml::Node settings;
    const bool ok = document->SetDeclaration("ISO-8859-1", "1.0") &&
                    (qelvar = document->AppendElement("Qelvar")) &&
                    (settings = qelvar.AppendElement("settings")) &&
                    settings.SetAttribute("version", kSettingsVersion) && settings.SetAttribute("build", kSettingsBuild);
    if (!ok) {
      document->Clear();
      return 0;
    }
    if (root != nullptr) *root = qelvar;
    return 1;
  } catch (const std::exception&) {
    document->Clear();
    return 0;
  }
}

std::string QVBlacklevelMapPath(const char* path) {
  std::string out = path != nullptr ? path : "";
  const size_t slash = out.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = out.find_last_of('.');
  if (dot != std::string::npos && dot >= nameStart) out.erase(dot);
  return out + ".png";
}

float QVBlacklevelOverlapShade(float packed) noexcept {
  const float f = packed - std::floor(packed);
  const float n = std::round(8.0f * f - 0.5f);
  return std::clamp(n, 0.0f, 7.0f) / 7.0f;
}

int SQVBlacklevelAdjustSet::SaveAll(int32_t* unchanged, const char* path) noexcept {
  *unchanged = 1;
  if (path == nullptr || path[0] == '\0') return 0;
  try {
    platform::xml::Document doc;
    platform::xml::Node root;
    int32_t com = 0;
    if (QVCreateSettingsDocument(&root, &doc, &com) != 1) {
      LogPrintf(0, 2, "Black-level settings: no document for \"%s\".", path);
      return 0;
    }
    for (const SQVBlacklevelAdjust* r = views.pFirst; r != nullptr; r = r->pNext) {
      if (r->iViewId < 0 || r->iDisplay < 0 || r->contourSet.bInit == 0) continue;
      if (r->WriteXml(root.AppendElement("BlacklevelAdjust")) != 1) {
        LogPrintf(0, 2, "Black-level settings: \"%s\" not saved: display %d could not be written.", path,
                  r->iDisplay);
        return 0;
      }
    }
    SaveDocument(doc, path);
  } catch (const std::exception& e) {
    LogPrintf(0, 2, "Black-level settings: \"%s\" not saved: %s.", path, e.what());
  }
  return 0;
}

int SQVBlacklevelAdjustSet::SaveOneAndMap(int32_t* unchanged, int32_t viewId, const char* path) noexcept {
  *unchanged = 1;
  if (viewId < 0 || path == nullptr || path[0] == '\0' || std::strlen(path) > kMaxPathChars) return 0;
  SQVBlacklevelAdjust* r = FindView(viewId);
  if (r == nullptr) return 0;
  try {
    platform::xml::Document doc;
    platform::xml::Node root;
    int32_t com = 0;
    if (QVCreateSettingsDocument(&root, &doc, &com) != 1) {
      LogPrintf(0, 2, "Black-level settings: no document for \"%s\".", path);
      return 0;
    }
    bool written = true;
    if (r->iViewId >= 0 && r->iDisplay >= 0 && r->contourSet.bInit != 0) {
      written = r->WriteXml(root.AppendElement("BlacklevelAdjust")) == 1;
    }
    if (written) {
      SaveDocument(doc, path);
    } else {
      LogPrintf(0, 2, "Black-level settings: \"%s\" not saved: display %d could not be written.", path, r->iDisplay);
    }
    const int32_t w = r->contourSet.contours.imgSpaceW;
    const int32_t h = r->contourSet.contours.imgSpaceH;
    if (w <= 0 || h <= 0) return 0;
    SQVImgBuffer map;
    if (map.Prepare(w, h, kQVImgFloatBGR, 1, 0) != 1 || r->contourSet.ApplyToImage(&map, 0) != 1) {
      LogPrintf(0, 2, "Black-level map of display %d: not rendered for \"%s\".", r->iDisplay, path);
      return 0;
    }
    // The packed values are all 62 or more; the file shows the overlap level
    // of each channel instead, 0..7 on the 0..1 scale.
    SQVImgFrame* frame = map.GetFrame(0);
    for (int32_t y = 0; y < h; ++y) {
      float* row = reinterpret_cast<float*>(frame->pData + static_cast<size_t>(y) * map.fmt.BytPerLn);
      for (int32_t i = 0; i < w * map.fmt.ChnPerPx; ++i) row[i] = QVBlacklevelOverlapShade(row[i]);
    }
    const std::string mapPath = QVBlacklevelMapPath(path);
    if (!IsWritablePath(mapPath)) {
      LogPrintf(0, 2, "Black-level map: not saved at \"%s\": the path must be absolute, without \"..\".",
                mapPath.c_str());
    } else if (map.SaveMapImage(mapPath.c_str(), 0, 3, 8, 0, 0) != 1) {
      LogPrintf(0, 2, "Black-level map: saving \"%s\" failed.", mapPath.c_str());
    } else {
      LogPrintf(0, 0, "Black-level map written to \"%s\".", mapPath.c_str());
    }
  } catch (const std::exception& e) {
    LogPrintf(0, 2, "Black-level settings: \"%s\" not saved: %s.", path, e.what());
  }
  return 0;
}

int SQVBlacklevelAdjustSet::Load(int32_t* unchanged, const SQVUMA_GUICtrlData* command, int32_t viewId,
                                 const char* path, bool one) noexcept {
  *unchanged = 1;
  if (path == nullptr || path[0] == '\0') return 0;
  if (one && (viewId < 0 || FindView(viewId) == nullptr)) return 0;
  try {
    platform::xml::Document doc;
    int32_t com = 0;
    if (QVCreateSettingsDocument(nullptr, &doc, &com) != 1 || !LoadDocument(doc, path)) return 0;
    int32_t version[4] = {0, 0, 0, 0};
    const platform::xml::Node settings = doc.SelectSingleNode("Qelvar/settings");
    if (settings) {
      const std::optional<std::string> text = settings.Attribute("version");
      if (one || (text && text->size() < 32)) QVReadFileVersionElement(version, settings);
    }
    const int r = ReadSettings(doc.SelectSingleNode("Qelvar"), version, one ? viewId : -1);
    if (r == 0) return 0;
    *unchanged = 0;
    return Done(one ? kQVBlkCmdLoadOne : kQVBlkCmdLoadAll, command, r);
  } catch (const std::exception&) {
    return 0;
  }
}

int SQVBlacklevelAdjustSet::ReadSettings(platform::xml::Node element, const int32_t* fileVersion,
                                         int32_t filter) noexcept {
  if (!element) return 0;
  std::vector<SQVBlacklevelAdjust*> read;
  auto freeAll = [&read]() {
    for (SQVBlacklevelAdjust* t : read) SQVBlacklevelAdjust::Delete(t);
  };
  try {
    for (platform::xml::Node e : element.ChildElements("BlacklevelAdjust")) {
      SQVBlacklevelAdjust* t = SQVBlacklevelAdjust::New();
      if (t == nullptr) {
        freeAll();
        return -1;
      }
      read.push_back(t);
      if (t->ReadXml(e, fileVersion) != 1) {
        freeAll();
        return -1;
      }
    }
  } catch (const std::exception&) {
    freeAll();
    return -1;
  }
  bool taken = false;
  float common = 0.0f;
  for (const SQVBlacklevelAdjust* t : read) {
    SQVBlacklevelAdjust* match = nullptr;
    for (SQVBlacklevelAdjust* r = views.pFirst; r != nullptr && match == nullptr; r = r->pNext) {
      if (r->dispX == t->dispX && r->dispY == t->dispY && r->dispW == t->dispW && r->dispH == t->dispH &&
          SameText(r->coreName, t->coreName, kQVCoreNameChars)) {
        match = r;
      }
    }
    if (match == nullptr && t->strDispID[0] != u'\0') {
      for (SQVBlacklevelAdjust* r = views.pFirst; r != nullptr && match == nullptr; r = r->pNext) {
        if (r->dispW == t->dispW && r->dispH == t->dispH && SameText(r->strDispID, t->strDispID, kQVDispIdChars) &&
            SameText(r->coreName, t->coreName, kQVCoreNameChars)) {
          match = r;
        }
      }
    }
    SQVBlacklevelAdjust* target = nullptr;
    if (match != nullptr && (filter == -1 || filter == match->iViewId)) {
      target = match;
    } else if (filter != -1) {
      SQVBlacklevelAdjust* selected = FindView(filter);
      if (selected != nullptr && read.size() == 1 && selected->dispW == t->dispW && selected->dispH == t->dispH) {
        target = selected;
      }
    }
    if (target == nullptr) continue;
    if (target->contourSet.CopyFrom(t->contourSet) != 1) {
      freeAll();
      return -1;
    }
    if (target->contourSet.bInit != 0) target->contourSet.fImgValid &= ~kQVImgValidAll;
    if (!taken) common = target->contourSet.adjustGain;
    taken = true;
    uint32_t bits = 15;
    if (target->bShowMouse != t->bShowMouse) {
      target->bShowMouse = t->bShowMouse;
      bits = 31;
    }
    target->MarkViewChanged(bits);
  }
  freeAll();
  if (!taken) return 0;
  for (SQVBlacklevelAdjust* r = views.pFirst; r != nullptr; r = r->pNext) {
    if (std::fabs(r->contourSet.adjustGain - common) <= kGainEpsilon) continue;
    r->MarkViewChanged(kQVViewParams);
    if (r->contourSet.bInit != 0) r->contourSet.adjustGain = std::clamp(common, 0.0f, 1.0f);
  }
  return 1;
}
