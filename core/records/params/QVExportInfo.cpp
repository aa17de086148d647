#include "core/records/params/QVExportInfo.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/base/QVLogFile.h"
#include "platform/fs/WinPath.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"

using platform::text::CopyText;
using platform::text::TextOf;
using platform::xml::Node;

namespace {

constexpr int32_t kCalibTypeMax = 4;
constexpr int32_t kExportTypeMin = 1;
constexpr int32_t kExportTypeMax = 18;

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

void ClearFileDef(SQVExportFileDef* def) {
  std::memset(static_cast<void*>(def), 0, sizeof *def);
  def->info.type = -1;
  def->info.index = -1;
}

// A name put into a target path must stay one path component.
bool IsSafeComponent(std::string_view name) {
  return name != ".." && name.find('/') == name.npos && name.find('\\') == name.npos;
}

// Whether the relative path never steps above its start.
bool StaysInside(std::string_view tail) {
  int64_t depth = 0;
  size_t start = 0;
  while (start <= tail.size()) {
    size_t end = tail.find('/', start);
    if (end == tail.npos) end = tail.size();
    const std::string_view part = tail.substr(start, end - start);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}

bool ListHasPath(const CQVArrayT<SQVFilePathInfo>& list, std::string_view path) {
  for (const SQVFilePathInfo& info : list) {
    if (TextOf(info.path) == path) return true;
  }
  return false;
}

}  // namespace

int32_t QVMakeExportFileDef(SQVExportFileDef* def, const char* path, const char16_t* idString,
                            const char* core) noexcept {
  if (def == nullptr) return 0;
  ClearFileDef(def);
  const size_t idLength = platform::text::Utf16Length(idString);
  if (idLength == 0 || idLength > 127 || !QVInitFilePathInfo(&def->info, path, false)) {
    ClearFileDef(def);
    return 0;
  }
  CopyText(def->idString, std::u16string_view(idString, idLength));
  if (core != nullptr) CopyText(def->core, std::string_view(core));
  return 1;
}

// ---------------------------------------------------------------------------
// SQVExportInfoPart

SQVExportInfoPart* SQVExportInfoPart::Init(const char16_t* descText, int32_t calibType,
                                           const char* coreName) noexcept {
  Free();
  if (descText != nullptr) CopyText(desc, std::u16string_view(descText));
  if (coreName != nullptr) CopyText(core, std::string_view(coreName));
  tCalib = calibType;
  return this;
}

void SQVExportInfoPart::Free() noexcept {
  fileDefs.Release();
  displays.Release();
  std::memset(core, 0, sizeof core);
  std::memset(desc, 0, sizeof desc);
  tCalib = 0;
  tExport = 0;
  std::memset(basePath, 0, sizeof basePath);
}

int32_t SQVExportInfoPart::CopyFrom(const SQVExportInfoPart& source) noexcept {
  if (&source == this) return 1;
  std::memcpy(core, source.core, sizeof core);
  std::memcpy(desc, source.desc, sizeof desc);
  tCalib = source.tCalib;
  tExport = source.tExport;
  std::memcpy(basePath, source.basePath, sizeof basePath);
  if (fileDefs.CopyFrom(source.fileDefs) != 1 || displays.CopyFrom(source.displays) != 1) {
    Free();
    return 0;
  }
  return 1;
}

int32_t SQVExportInfoPart::Assign(const SQVExportInfoPart* source) noexcept {
  if (source == nullptr) {
    Free();
    return 1;
  }
  return CopyFrom(*source);
}

namespace {

// Wide attributes of cache files written on Windows may hold cp1252 bytes:
// those are taken as Latin-1, as every parser of these files does.
std::optional<std::u16string> WideAttribute(Node node, std::string_view name) {
  const std::optional<std::string> value = node.Attribute(name);
  if (!value) return std::nullopt;
  return platform::text::Utf8OrLatin1ToUtf16(*value);
}

}  // namespace

int32_t SQVExportInfoPart::ReadXml(Node element) {
  Free();
  const auto invalid = [this] {
    Free();
    return -1;
  };
  if (!element) return invalid();

  const std::optional<std::u16string> descText = WideAttribute(element, "desc");
  if (!descText || CopyText(desc, *descText).truncated) return invalid();
  const std::optional<int32_t> calib = element.AttributeInt32("tCalib");
  if (!calib || *calib < 0 || *calib > kCalibTypeMax) return invalid();
  tCalib = *calib;
  const std::optional<int32_t> exportType = element.AttributeInt32("tExport");
  if (!exportType || *exportType < kExportTypeMin || *exportType > kExportTypeMax) return invalid();
  tExport = *exportType;
  const std::optional<std::string> coreText = element.Attribute("core");
  if (!coreText || CopyText(core, *coreText).truncated) return invalid();
  if (const std::optional<std::string> base = element.Attribute("basePath")) {
    if (CopyText(basePath, platform::fs::ToForwardSlashes(*base)).truncated) {
      std::memset(basePath, 0, sizeof basePath);
    }
  }

  for (const Node fileNode : element.ChildElements("FileDef")) {
    const std::optional<std::string> fullPath = fileNode.Attribute("fullPath");
    const std::optional<std::u16string> id = WideAttribute(fileNode, "idString");
    if (!fullPath || !id) return invalid();
    const std::string path = platform::fs::ToForwardSlashes(*fullPath);
    // Both texts must be whole: no NUL inside.
    if (path.find('\0') != path.npos || id->find(u'\0') != id->npos) return invalid();
    SQVExportFileDef def;
    if (QVMakeExportFileDef(&def, path.c_str(), id->c_str(), core) != 1) return invalid();
    if (const std::optional<std::u16string> hw = WideAttribute(fileNode, "hwID")) {
      if (CopyText(def.hwID, *hw).truncated) std::memset(def.hwID, 0, sizeof def.hwID);
    }
    if (fileDefs.Append(&def) == nullptr) return invalid();
  }

  for (const Node display : element.ChildElements("DesktopDisplay")) {
    const std::optional<std::u16string> hw = WideAttribute(display, "hwID");
    if (!hw || hw->empty()) continue;
    SQVExportDisplayId entry{};
    if (CopyText(entry.hwID, *hw).truncated) return invalid();
    const std::u16string_view text = TextOf(entry.hwID);
    const bool known = std::any_of(displays.begin(), displays.end(),
                                   [&](const SQVExportDisplayId& d) { return TextOf(d.hwID) == text; });
    if (!known && displays.Append(&entry) == nullptr) return invalid();
  }
  return HasContent() ? 1 : 0;
}

int32_t SQVExportInfoPart::CollectFiles(CQVArrayT<SQVFilePathInfo>* list, bool clear) const noexcept {
  if (list == nullptr) return 0;
  if (clear) list->Clear();
  if (!HasContent()) return 0;
  const uint64_t before = list->count;
  if (list->capacity < before + fileDefs.count && list->SetCapacity(before + fileDefs.count, true) != 1) {
    return -1;
  }
  for (const SQVExportFileDef& def : fileDefs) {
    const std::string_view path = TextOf(def.info.path);
    if (!path.empty() && ListHasPath(*list, path)) continue;
    if (list->Append(&def.info) == nullptr) return -1;
  }
  return list->count > before ? 1 : 0;
}

int32_t SQVExportInfoPart::BuildTargetPath(char* out, const CQVArrayT<SQVFilePathInfo>* names,
                                           const char* folder, const char* pattern,
                                           const SQVFilePathInfo* file) const noexcept {
  try {
    return BuildTargetPathText(out, names, folder, pattern, file);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int32_t SQVExportInfoPart::BuildTargetPathText(char* out, const CQVArrayT<SQVFilePathInfo>* names,
                                               const char* folder, const char* pattern,
                                               const SQVFilePathInfo* file) const {
  if (!HasContent() || out == nullptr || pattern == nullptr || pattern[0] == '\0' || file == nullptr) {
    return 0;
  }
  const std::string_view path = TextOf(file->path);
  if (path.empty()) return 0;

  std::string result;
  // Every step that would reach kQVMaxPath bytes fails the whole build.
  bool tooLong = false;
  const auto append = [&](std::string_view text) {
    if (result.size() + text.size() >= kQVMaxPath) tooLong = true;
    if (!tooLong) result += text;
    return !tooLong;
  };

  if (folder != nullptr && folder[0] != '\0') {
    if (!append(folder)) return -1;
    if (result.back() != '/' && !append("/")) return -1;
  }
  const size_t folderLength = result.size();

  const size_t nameOffset = std::min(static_cast<size_t>(std::max(file->nameOffset, 0)), path.size());
  const size_t extOffset = std::min(static_cast<size_t>(std::max(file->extOffset, 0)), path.size());
  const std::string_view base = TextOf(basePath);
  if (path.starts_with(base) && nameOffset >= base.size()) {
    std::string_view sub = path.substr(base.size(), nameOffset - base.size());
    if (sub.size() > 1) {
      // Below a target folder the file's folder is a relative one.
      if (folderLength != 0) {
        const size_t start = sub.find_first_not_of('/');
        sub.remove_prefix(start == sub.npos ? sub.size() : start);
      }
      if (!append(sub)) return -1;
    }
  }

  const std::string_view coreName = TextOf(core);
  const std::string_view text(pattern);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '$') {
      if (!append(text.substr(i, 1))) return -1;
      continue;
    }
    const size_t close = text.find('$', i + 1);
    if (close == text.npos) break;
    const std::string_view placeholder = text.substr(i + 1, close - i - 1);
    i = close;
    if (EqualsNoCase(placeholder, "ip")) {
      if (EqualsNoCase(coreName, "local")) {
        if (!result.empty() && result.back() == '_' && result.size() > folderLength) result.pop_back();
      } else if (!coreName.empty()) {
        if (!IsSafeComponent(coreName)) {
          LogPrintf(0, 2, "Export target name: core \"%s\" is not a plain name; refused.", core);
          return 0;
        }
        if (!append(coreName)) return -1;
      }
    } else if (EqualsNoCase(placeholder, "org")) {
      if (nameOffset > 0 && extOffset > nameOffset) {
        const std::string_view own = path.substr(nameOffset, extOffset - nameOffset);
        if (!IsSafeComponent(own)) {
          LogPrintf(0, 2, "Export target name: file name \"%s\" is not a plain name; refused.",
                    std::string(own).c_str());
          return 0;
        }
        if (!append(own)) return -1;
      }
    }
  }
  const size_t stemLength = result.size();
  const std::string_view extension = extOffset > 0 ? path.substr(extOffset) : std::string_view{};
  if (!append(extension)) return -1;

  if (names != nullptr) {
    // At most names->count names can be taken, so this ends within
    // names->count + 1 tries.
    uint64_t counter = names->count;
    while (ListHasPath(*names, result)) {
      result.resize(stemLength);
      if (!append("_" + std::to_string(counter)) || !append(extension)) return -1;
      ++counter;
    }
  }

  if (!StaysInside(std::string_view(result).substr(folderLength))) {
    LogPrintf(0, 2, "Export target name \"%s\" leaves its folder; refused.", result.c_str());
    return 0;
  }
  std::memcpy(out, result.c_str(), result.size() + 1);
  return 1;
}

// ---------------------------------------------------------------------------
// SQVExportInfoPartList

void SQVExportInfoPartList::PushBack(SQVExportInfoPart* part) noexcept {
  if (part == nullptr) return;
  part->next = nullptr;
  part->prev = last;
  if (last != nullptr) {
    last->next = part;
  } else {
    first = part;
  }
  last = part;
  ++count;
}

bool SQVExportInfoPartList::Unlink(SQVExportInfoPart* part) noexcept {
  SQVExportInfoPart* p = first;
  while (p != nullptr && p != part) p = p->next;
  if (p == nullptr) return false;
  if (part->prev != nullptr) {
    part->prev->next = part->next;
  } else {
    first = part->next;
  }
  if (part->next != nullptr) {
    part->next->prev = part->prev;
  } else {
    last = part->prev;
  }
  if (cursor == part) cursor = nullptr;
  part->next = nullptr;
  part->prev = nullptr;
  --count;
  return true;
}

bool SQVExportInfoPartList::Assign(const SQVExportInfoPartList& source) noexcept {
  if (&source == this) return true;
  SQVExportInfoPart* p = first;
  for (const SQVExportInfoPart* s = source.first; s != nullptr; s = s->next) {
    if (p == nullptr) {
      p = new (std::nothrow) SQVExportInfoPart();
      if (p == nullptr) {
        Clear();
        return false;
      }
      PushBack(p);
    }
    if (p->CopyFrom(*s) != 1) {
      Clear();
      return false;
    }
    p = p->next;
  }
  while (p != nullptr) {
    SQVExportInfoPart* surplus = p;
    p = p->next;
    Unlink(surplus);
    delete surplus;
  }
  cursor = first;
  return true;
}

void SQVExportInfoPartList::Clear() noexcept {
  SQVExportInfoPart* p = first;
  while (p != nullptr) {
    SQVExportInfoPart* next = p->next;
    delete p;
    p = next;
  }
  first = nullptr;
  last = nullptr;
  cursor = nullptr;
  count = 0;
}

int32_t SQVExportInfoPartList::ListDisplayFiles(std::string* out, const char16_t* hwID,
                                                int32_t* status) const {
  int32_t ignored = 0;
  int32_t& state = status != nullptr ? *status : ignored;
  if (out == nullptr) {
    state = kQVErrParamMismatch;
    return 0;
  }
  try {
    out->clear();
    const std::u16string_view id(hwID != nullptr ? hwID : u"");
    if (!id.empty()) {
      const std::string narrowId = platform::text::Utf16ToUtf8(id);
      for (const SQVExportInfoPart* part = first; part != nullptr; part = part->next) {
        for (const SQVExportFileDef& def : part->fileDefs) {
          const std::string_view path = TextOf(def.info.path);
          if (path.empty() || TextOf(def.hwID) != id) continue;
          // A quote inside an item would split it for whoever reads the list.
          if (path.find('"') != path.npos || narrowId.find('"') != narrowId.npos) {
            LogPrintf(0, 2, "Display file list: \"%s\" of \"%s\" holds a double quote; left out.",
                      std::string(path).c_str(), narrowId.c_str());
            continue;
          }
          const size_t needed = out->size() + narrowId.size() + path.size() + 6;
          if (needed > out->capacity()) out->reserve(std::max(needed, out->capacity() + 1024));
          *out += '"';
          *out += narrowId;
          *out += "\" \"";
          *out += path;
          *out += "\" ";
        }
      }
    }
  } catch (const std::bad_alloc&) {
    out->clear();
    state = kQVErrCreateDynamicList;
    return -1;
  }
  if (out->empty()) {
    state = kQVErrNothingToDo;
    return 0;
  }
  state = kQVErrNone;
  return 1;
}

// ---------------------------------------------------------------------------
// SQVExportInfoSrc

void SQVExportInfoSrc::Init() noexcept {
  bValid = 0;
  tSrc = 5;
  std::memset(idString, 0, sizeof idString);
  id = -1;
}

void SQVExportInfoSrc::Reset() noexcept {
  parts.Clear();
  Init();
}

int32_t SQVExportInfoSrc::CollectCoreNames(CQVArrayT<SQVExportCoreName>* out) const noexcept {
  if (out == nullptr) return 0;
  out->Clear();
  for (const SQVExportInfoPart* part = parts.first; part != nullptr; part = part->next) {
    const std::string_view name = TextOf(part->core);
    if (name.empty() || name == "local") continue;
    SQVExportCoreName entry{};
    CopyText(entry.name, name);
    if (out->Append(&entry) == nullptr) return -1;
  }
  return out->count != 0 ? 1 : 0;
}

int32_t SQVExportInfoSrc::PutPart(const SQVExportInfoOrigin* origin, const CQVArrayT<SQVExportFileDef>* files,
                                  const CQVArrayT<SQVExportDisplayId>* displayIds, int32_t tCalib,
                                  const char16_t* desc, const char* core) noexcept {
  if (origin == nullptr || files == nullptr || files->count == 0 || desc == nullptr || desc[0] == u'\0' ||
      origin->tExport < kExportTypeMin || origin->tExport > kExportTypeMax) {
    return 0;
  }
  const std::u16string_view descText(desc);
  const std::string_view coreText = core != nullptr ? std::string_view(core) : std::string_view{};
  const std::string_view folder = TextOf(origin->baseFolder);
  char base[sizeof SQVExportInfoPart::basePath] = {};
  if (descText.size() > 127 || coreText.size() > 71 || CopyText(base, folder).truncated) return 0;
  if (!folder.empty() && folder.back() != '/') {
    if (folder.size() + 1 >= sizeof base) return 0;
    base[folder.size()] = '/';
  }

  // The new contents first, so that a failure leaves the part as it was.
  CQVArrayT<SQVExportFileDef> newFiles;
  CQVArrayT<SQVExportDisplayId> newDisplays;
  if (newFiles.CopyFrom(*files) != 1) return -1;
  if (displayIds != nullptr && newDisplays.CopyFrom(*displayIds) != 1) return -1;

  SQVExportInfoPart* part = parts.first;
  for (; part != nullptr; part = part->next) {
    if (part->tCalib == tCalib && TextOf(part->desc) == descText && TextOf(part->core) == coreText) break;
  }
  if (part == nullptr) {
    part = new (std::nothrow) SQVExportInfoPart;
    if (part == nullptr) return -1;
    part->Init(desc, tCalib, core);
    parts.PushBack(part);
  }
  part->tExport = origin->tExport;
  std::memcpy(part->basePath, base, sizeof base);
  part->fileDefs = std::move(newFiles);
  part->displays = std::move(newDisplays);
  return 1;
}
