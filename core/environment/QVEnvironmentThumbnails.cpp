// The environment's thumbnail cache (index, look-up) and FileUsage.ini.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/environment/QVEnvironment.h"
#include "core/runtime/base/QVErrorTexts.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileFacts.h"
#include "platform/kernel/Event.h"
#include "platform/text/Utf.h"

namespace {

constexpr const char* kThumbFolder = "TNC/";
constexpr const char* kThumbIndex = "QVTNS.ini";
constexpr const char* kFileUsageName = "FileUsage.ini";
// Tries for a free thumbnail file name.
constexpr int32_t kNameTries = 32768;

size_t WideLength(const char16_t* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n] != 0) ++n;
  return n;
}

std::u16string_view Wide(const char16_t* text) { return {text, WideLength(text, kQVThumbPathChars)}; }

void AppendAscii(std::u16string& out, std::string_view text) {
  for (char c : text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

void AppendInt(std::u16string& out, int64_t v) { AppendAscii(out, std::to_string(v)); }

// One index line: path TAB time (hexadecimal) TAB size,kind TAB x,y,w,h TAB
// thumbnail path CR LF.
void AppendIndexLine(std::u16string& out, const SQVThumbnailEntry& e) {
  out += Wide(e.path);
  out += u'\t';
  char hex[24];
  std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(e.modTime));
  AppendAscii(out, hex);
  out += u'\t';
  AppendInt(out, e.thumbSize);
  out += u',';
  AppendInt(out, e.kind);
  out += u'\t';
  AppendInt(out, e.rect.x);
  out += u',';
  AppendInt(out, e.rect.y);
  out += u',';
  AppendInt(out, e.rect.width);
  out += u',';
  AppendInt(out, e.rect.height);
  out += u'\t';
  out += Wide(e.thumbPath);
  out += u"\r\n";
}

// Whether remaking the entry's thumbnail for size would give the same
// square: the same size, or a larger square set by its image, which a
// request of size keeps unshrunk (the maker shrinks only images over twice
// the size).
bool ServesSize(const SQVThumbnailEntry& e, int32_t size) {
  if (size <= 0 || e.thumbSize == size) return true;
  const int32_t image = std::max(e.rect.width, e.rect.height);
  return e.thumbSize > size && image == e.thumbSize && image <= 2 * int64_t{size};
}

// The field up to its NUL; false when it has none.
bool Field(const char (&field)[260], std::string_view* out) {
  const void* nul = std::memchr(field, 0, sizeof field);
  if (nul == nullptr) return false;
  *out = std::string_view(field, static_cast<size_t>(static_cast<const char*>(nul) - field));
  return true;
}

void AppendJsonString(std::string& out, std::string_view value, bool slashes) {
  out += '"';
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if (slashes && c == '\\') {
      out += '/';
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", u);
      out += esc;
    } else {
      out += c;
    }
  }
  out += '"';
}

// As QVEnvironmentGuarded, but a lock that is not obtained reports 17, as
// every operation of these stores does.
template <typename Body>
int StoreGuarded(SQVEnvironmentFrame& frame, bool exclusive, uint32_t timeoutMs, int32_t* error, Body&& body) {
  if (!frame.IsReady()) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  CQVHold hold(frame.lock, exclusive, timeoutMs);
  if (!hold.Held()) {
    QVSetError(error, kQVErrAreaUnavailable);
    return hold.Result();
  }
  const int result = body();
  if (result == 1) QVSetError(error, kQVErrNone);
  return result;
}

}  // namespace

const char* QVExportTypeName(int32_t type) {
  static const char* const kNames[18] = {"vwf separated", "vwf",     "DWM",     "x-file", "openwarp", "mips",
                                         "pulse",         "MPCDIv1", "MPCDI",   "SGC",    "openEXR",  "DISI",
                                         "DISIX",         "NLIM",    "CalibData", "Warper4K", "Norxe", "DELTA"};
  return type >= 1 && type <= 18 ? kNames[type - 1] : nullptr;
}

bool QVBuildFileUsageJson(const SQVUMA_FileUsageCache& record, std::string* json) {
  std::string_view qvs, path, prefix, script;
  if (!Field(record.lastQvs, &qvs) || !Field(record.lastExportPath, &path) ||
      !Field(record.lastExportPrefix, &prefix) || !Field(record.lastRecalibScript, &script)) {
    return false;
  }
  std::string members;
  auto member = [&members](const char* name, std::string_view value, bool slashes) {
    members += '"';
    members += name;
    members += "\":";
    AppendJsonString(members, value, slashes);
    members += ',';
  };
  if (!qvs.empty()) member("last-qvs", qvs, true);
  if (!path.empty()) member("last-export-path", path, true);
  if (!prefix.empty()) member("last-export-file-prefix", prefix, false);
  if (const char* type = QVExportTypeName(record.lastExportType)) member("last-export-file-type", type, false);
  if (!script.empty()) member("last-recalib-script", script, true);
  if (!members.empty()) members.pop_back();
  *json = "{\"file-usage\":{" + members + "}}";
  return true;
}

int SQVEnvironment::LoadThumbnailCache(int32_t* error) {
  if (!frame_.IsReady()) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  SQVEnvFolders f;
  const int got = folders.GetFolders(&f, platform::kernel::kInfinite);
  if (got != 1) {
    QVSetError(error, kQVErrAreaUnavailable);
    return got;
  }
  if (f.baseData.empty()) {
    QVSetError(error, kQVErrAreaUnavailable);
    return -2;
  }
  const std::string path = f.baseData + kThumbFolder + kThumbIndex;
  const std::u16string wide = platform::text::Utf8ToUtf16(path);
  if (wide.size() >= kQVThumbPathChars) {
    QVSetError(error, kQVErrInitObject);
    return -2;
  }
  CQVHold hold(frame_.lock, true, platform::kernel::kInfinite);
  if (!hold.Held()) {
    QVSetError(error, kQVErrAreaUnavailable);
    return hold.Result();
  }
  int32_t loadError = 0;
  const bool usable = thumbnails.Load(wide.c_str(), &loadError, 0);
  QVSetError(error, loadError);
  return usable ? 1 : -2;
}

int SQVEnvironment::SaveThumbnailCache(int32_t* error) {
  return StoreGuarded(frame_, false, platform::kernel::kInfinite, error, [&]() -> int {
    if (thumbnails.indexPath[0] == 0 || thumbnails.makerReady == 0) {
      QVSetError(error, kQVErrInitObject);
      return -2;
    }
    // Built in a buffer of this call's own: saves under shared holds may
    // run at the same time.
    std::u16string text = u"\uFEFF";
    for (const SQVThumbnailEntry& e : thumbnails.entries) AppendIndexLine(text, e);
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>(c >> 8));
    }
    const std::string path = platform::text::Utf16ToUtf8(Wide(thumbnails.indexPath));
    if (!platform::fs::WriteFileAtomic(path, bytes).Ok()) {
      QVSetError(error, kQVErrSaveToFile);
      return -2;
    }
    return 1;
  });
}

int SQVEnvironment::GetThumbnail(const char16_t* path, int32_t size, SQVThumbnailEntry* result, int32_t* error,
                                 uint32_t timeoutMs) {
  if (path == nullptr || path[0] == 0) {
    QVSetError(error, kQVErrParamMismatch);
    return -2;
  }
  return StoreGuarded(frame_, true, timeoutMs, error, [&]() -> int {
    SQVThumbnailCache& cache = thumbnails;
    const size_t length = WideLength(path, kQVThumbPathChars);
    SQVThumbnailEntry file;
    if (cache.indexPath[0] == 0 || cache.makerReady == 0 || length >= kQVThumbPathChars ||
        file.SetSource(path, static_cast<int32_t>(length)) != 1) {
      QVSetError(error, kQVErrGetData);
      return -2;
    }
    const std::u16string_view wanted = Wide(file.path);
    SQVThumbnailEntry* found = nullptr;
    for (SQVThumbnailEntry& e : cache.entries) {
      if (Wide(e.path) == wanted && ServesSize(e, size)) {
        found = &e;
        break;
      }
    }
    const int32_t ask = size > 0 ? size : cache.thumbSize;
    if (found != nullptr) {
      if (found->bOutdated != 0 || found->modTime != file.modTime) {
        int32_t made = ask;
        SQVThumbRect rect;
        int32_t kind = kQVThumbKindNone;
        if (cache.MakeThumbnail(&made, &rect, &kind, file.path, found->thumbPath) != 1) {
          QVSetError(error, kQVErrGetData);
          return -2;
        }
        if (made > 0 && kind >= 0 && kind <= 3) {
          found->thumbSize = made;
          found->rect = rect;
          found->kind = kind;
        }
        found->modTime = file.modTime;
        found->bOutdated = 0;
      }
      if (result != nullptr) *result = *found;
      return 1;
    }
    // A free name from the counter.
    std::u16string target;
    bool free = false;
    for (int32_t i = 0; i < kNameTries && !free; ++i) {
      char digits[24];
      std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(cache.nameCounter++));
      target.assign(Wide(cache.indexFolder));
      target += u"TN_";
      AppendAscii(target, digits);
      target += u'.';
      target += std::u16string_view(cache.extension, WideLength(cache.extension, 4));
      if (target.size() >= kQVThumbPathChars) break;
      free = !platform::fs::EntryExists(platform::text::Utf16ToUtf8(target));
    }
    if (!free) {
      QVSetError(error, kQVErrGetData);
      return -2;
    }
    SQVThumbnailEntry entry = file;
    std::copy_n(target.c_str(), target.size() + 1, entry.thumbPath);
    int32_t made = ask;
    if (cache.MakeThumbnail(&made, &entry.rect, &entry.kind, file.path, entry.thumbPath) != 1) {
      QVSetError(error, kQVErrGetData);
      return -2;
    }
    entry.thumbSize = made;
    SQVThumbnailEntry* slot = cache.entries.Append();
    if (slot == nullptr) {
      std::remove(platform::text::Utf16ToUtf8(target).c_str());
      QVSetError(error, kQVErrGetData);
      return -2;
    }
    *slot = entry;
    if (result != nullptr) *result = entry;
    return 1;
  });
}

int SQVEnvironment::SaveFileUsageCache(const SQVUMA_GUICtrlData* record, int32_t* error, uint32_t timeoutMs) {
  if (record == nullptr || record->type != kQVCtrlFileUsage || record->initBuffer == nullptr ||
      record->initSize < sizeof(SQVUMA_FileUsageCache)) {
    QVSetError(error, kQVErrParamMissing);
    return 0;
  }
  if (!frame_.IsReady()) {
    QVSetError(error, kQVErrObjectNotFound);
    return -1;
  }
  SQVEnvFolders f;
  if (folders.GetFolders(&f, timeoutMs) != 1 || f.ini.empty()) {
    QVSetError(error, kQVErrObjectNotFound);
    return -1;
  }
  const std::string path = f.ini + kFileUsageName;
  if (path.size() >= kQVEnvPathChars) {
    QVSetError(error, kQVErrObjectNotFound);
    return -1;
  }
  SQVUMA_FileUsageCache usage;
  std::memcpy(&usage, record->initBuffer, sizeof usage);
  std::string json;
  if (!QVBuildFileUsageJson(usage, &json)) {
    QVSetError(error, kQVErrCreateDynamicList);
    return -1;
  }
  if (!platform::fs::WriteFileAtomic(path, json).Ok()) {
    QVSetError(error, kQVErrSaveToFile);
    return -1;
  }
  QVSetError(error, kQVErrNone);
  return 1;
}
