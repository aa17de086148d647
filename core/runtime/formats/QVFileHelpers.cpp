#include "core/runtime/formats/QVWideText.h"
#include "core/runtime/formats/QVFileHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/fs/FileFacts.h"
#include "platform/fs/FolderListing.h"
#include "platform/fs/Folders.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/TextFile.h"
#include "platform/fs/WinPath.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"

namespace {

// ---------------------------------------------------------------------------
// Extension classes

struct SQVExtensionClass {
  const char* extension;
  int32_t category;
  int32_t type;
};

constexpr SQVExtensionClass kExtensionClasses[] = {
    {"TXT", 3, 0},  {"QVS", 3, 1},  {"QVE", 3, 2},  {"QVX", 3, 3},   {"CMD", 3, 5},    {"VWF", 3, 6},
    {"XML", 3, 7},  {"CCT", 3, 8},  {"X", 3, 9},    {"SGC", 3, 10},  {"MPCDI", 3, 11}, {"DCT", 3, 12},
    {"DBF", 3, 13}, {"PBF", 3, 14}, {"PPT", 3, 15}, {"PPTX", 3, 15}, {"EXR", 1, 4},    {"PFM", 1, 4},
    {"AVI", 2, 0},  {"WMV", 2, 1},  {"MPG", 2, 2},  {"MPEG", 2, 2},  {"MP4", 2, 2},    {"MOV", 2, 3},
    {"MKV", 2, 4},  {"MRD", 4, 3},
};

// Media type 5 is what the media players try to open when nothing else fits.
constexpr int32_t kCatchAllCategory = 2;
constexpr int32_t kCatchAllType = 5;
constexpr size_t kMaxClassifiedExtension = 5;

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// ---------------------------------------------------------------------------
// Narrow and wide text alike

template <typename Char>
constexpr Char kSlash = static_cast<Char>('/');

template <typename Char>
bool IsAbsolute(std::basic_string_view<Char> path) {
  return !path.empty() && path.front() == kSlash<Char>;
}

template <typename Char>
bool CopyOut(Char* out, size_t capacity, std::basic_string_view<Char> text) {
  if (text.size() + 1 > capacity) return false;
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = Char{};
  return true;
}

template <typename Char>
bool MakeAbsoluteFolder(Char* folder, const Char* base) {
  if (folder == nullptr) return false;
  const std::basic_string_view<Char> current(folder, platform::text::BoundedLength(folder, kQVMaxPath));
  if (IsAbsolute(current)) return true;
  if (base == nullptr || base[0] == Char{}) return false;
  std::basic_string<Char> joined(base);
  if (joined.back() != kSlash<Char>) joined += kSlash<Char>;
  joined += current;
  if (joined.back() != kSlash<Char>) joined += kSlash<Char>;
  return CopyOut(folder, kQVMaxPath, std::basic_string_view<Char>(joined));
}

template <typename Char>
bool SetFileExtension(Char* path, const Char* extension) {
  if (path == nullptr || extension == nullptr) return false;
  const std::basic_string_view<Char> wanted(extension);
  const size_t extDot = wanted.rfind(static_cast<Char>('.'));
  if (extDot == wanted.npos) return false;
  const std::basic_string_view<Char> newExt = wanted.substr(extDot);
  const std::basic_string_view<Char> current(path, platform::text::BoundedLength(path, kQVMaxPath));
  const size_t pathDot = current.rfind(static_cast<Char>('.'));
  if (pathDot != current.npos && current.substr(pathDot) == newExt) return true;
  const size_t keep = pathDot == current.npos ? current.size() : pathDot;
  if (keep + newExt.size() + 1 > kQVMaxPath) return false;
  std::copy(newExt.begin(), newExt.end(), path + keep);
  path[keep + newExt.size()] = Char{};
  return true;
}

template <typename Char>
bool SanitizeFileName(Char* text) {
  if (text == nullptr || text[0] == Char{}) return false;
  static constexpr std::string_view kReserved = "\"&*/:<>?\\|";
  bool replaced = false;
  for (Char* c = text; *c != Char{}; ++c) {
    const auto unit = static_cast<uint32_t>(*c);
    if (unit < 0x80 && kReserved.find(static_cast<char>(unit)) != kReserved.npos) {
      *c = static_cast<Char>('_');
      replaced = true;
    }
  }
  return replaced;
}

// Wide text that is valid UTF-16 (no unpaired surrogate).
bool IsValidUtf16(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// File search

platform::FILETIME ToFileTime(int64_t seconds, uint32_t nanoseconds) {
  // 100-ns units since 1601-01-01; times before 1601 are clamped to 0.
  constexpr int64_t kEpochDifference = 11644473600;
  const int64_t since1601 = seconds + kEpochDifference;
  const uint64_t units =
      since1601 < 0 ? 0 : static_cast<uint64_t>(since1601) * 10000000u + nanoseconds / 100u;
  return {static_cast<uint32_t>(units), static_cast<uint32_t>(units >> 32)};
}

// The facts of one directory entry, common to both record widths.
struct SQVFoundEntry {
  uint32_t attributes = 0;
  platform::FILETIME created{};
  platform::FILETIME accessed{};
  platform::FILETIME written{};
  uint64_t size = 0;
};

SQVFoundEntry FoundEntryOf(const platform::fs::FileFacts& facts) {
  SQVFoundEntry entry;
  const bool isFolder = facts.IsFolder();
  entry.attributes = isFolder ? kQVFileAttributeDirectory : kQVFileAttributeArchive;
  if ((facts.permissions & platform::fs::kOwnerWriteBit) == 0) entry.attributes |= kQVFileAttributeReadOnly;
  entry.written = ToFileTime(facts.modified.seconds, facts.modified.nanoseconds);
  entry.accessed = ToFileTime(facts.accessed.seconds, facts.accessed.nanoseconds);
  entry.created = ToFileTime(facts.created.seconds, facts.created.nanoseconds);
  entry.size = isFolder ? 0 : facts.size;
  return entry;
}

template <typename Record>
bool AppendFound(CQVArrayT<Record>& found, const std::string& name, const SQVFoundEntry& entry) {
  Record record{};
  record.dwFileAttributes = entry.attributes;
  record.ftCreationTime = entry.created;
  record.ftLastAccessTime = entry.accessed;
  record.ftLastWriteTime = entry.written;
  record.nFileSizeHigh = static_cast<uint32_t>(entry.size >> 32);
  record.nFileSizeLow = static_cast<uint32_t>(entry.size);
  const auto copied = platform::text::CopyText(record.cFileName, name);
  // A name that does not fit a record cannot be opened through one either.
  if (copied.truncated) return true;
  return found.Append(&record) != nullptr;
}

template <typename Record>
bool FindFiles(CQVArrayT<Record>& found, std::string_view pattern) {
  found.Clear();
  if (pattern.empty()) return false;
  const size_t slash = pattern.rfind('/');
  const std::string folder =
      slash == pattern.npos ? std::string(".") : std::string(pattern.substr(0, slash == 0 ? 1 : slash));
  const std::string mask(slash == pattern.npos ? pattern : pattern.substr(slash + 1));
  if (mask.empty()) return false;

  const auto listed = platform::fs::ListFolder(folder, mask);
  if (!listed.Ok()) return false;
  for (const platform::fs::FolderEntry& entry : listed.value) {
    if (!AppendFound(found, entry.name, FoundEntryOf(entry.facts))) return false;
  }
  return found.count != 0;
}

// ---------------------------------------------------------------------------
// Wide text buffers

std::u16string Utf16LeBytesToText(std::string_view bytes) {
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                   static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i + 1])) << 8);
  }
  return out;
}

// Classifies the extension of a wide file name; false without a dot.
bool ClassifyWideName(const char16_t* fileName, int32_t* category, int32_t* type) {
  if (fileName == nullptr) return false;
  const std::u16string_view name(fileName);
  const size_t dot = name.rfind(u'.');
  if (dot == name.npos) return false;
  // At most 31 narrow characters are looked at; anything that long is not a
  // known extension anyway.
  char narrow[32];
  platform::text::CopyText(narrow, sizeof narrow, name.substr(dot + 1));
  return QVClassifyFileExtension(category, type, narrow);
}

}  // namespace

// ---------------------------------------------------------------------------

bool QVClassifyFileExtension(int32_t* category, int32_t* type, const char* extension) {
  int32_t cat = kQVFileCatNone;
  int32_t typ = -1;
  bool result = false;
  if (extension != nullptr) {
    result = true;
    cat = kCatchAllCategory;
    typ = kCatchAllType;
    const size_t length = platform::text::BoundedLength(extension, kMaxClassifiedExtension + 1);
    if (length >= 1 && length <= kMaxClassifiedExtension) {
      char upper[kMaxClassifiedExtension + 1] = {};
      for (size_t i = 0; i < length; ++i) upper[i] = AsciiUpper(extension[i]);
      for (const auto& entry : kExtensionClasses) {
        if (std::strcmp(entry.extension, upper) == 0) {
          cat = entry.category;
          typ = entry.type;
          break;
        }
      }
    }
  }
  if (category != nullptr) *category = cat;
  if (type != nullptr) *type = typ;
  return result;
}

bool QVParseFilePath(SQVFilePathInfo* info, bool skipClassification) {
  if (info == nullptr) return false;
  info->category = kQVFileCatNone;
  info->type = -1;
  info->nameOffset = 0;
  info->extOffset = 0;
  const std::string_view path = platform::text::TextOf(info->path);
  if (path.empty()) return false;
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == path.npos ? 0 : slash + 1;
  const std::string_view name = path.substr(nameStart);
  if (name.empty() || name.front() == '.') return false;
  const size_t dot = name.rfind('.');
  if (dot == name.npos || dot + 1 == name.size()) return false;
  info->nameOffset = static_cast<int32_t>(nameStart);
  info->extOffset = static_cast<int32_t>(nameStart + dot);
  info->category = kQVFileCatText;
  info->type = -1;
  if (skipClassification) return true;
  return QVClassifyFileExtension(&info->category, &info->type, info->path + info->extOffset + 1);
}

bool QVInitFilePathInfo(SQVFilePathInfo* info, const char* path, bool skipClassification) {
  if (info == nullptr) return false;
  std::memset(info, 0, sizeof *info);
  info->type = -1;
  info->index = -1;
  if (path == nullptr) return false;
  const size_t length = platform::text::BoundedLength(path, kQVMaxPath);
  if (length >= kQVMaxPath) return false;
  std::memcpy(info->path, path, length);
  return QVParseFilePath(info, skipClassification);
}

bool QVInitFileEntry(SQVFileEntry* entry, const char* path, const char16_t* wideName, const char* name,
                     bool skipClassification) {
  if (entry == nullptr) return false;
  const auto fail = [entry] {
    std::memset(entry, 0, sizeof *entry);
    entry->info.type = -1;
    entry->info.index = -1;
    return false;
  };
  if (path == nullptr || path[0] == '\0' || wideName == nullptr || wideName[0] == u'\0') return fail();
  if (!QVInitFilePathInfo(&entry->info, path, skipClassification)) return fail();
  platform::text::CopyText(entry->wideName, std::u16string_view(wideName));
  if (name == nullptr || name[0] == '\0') {
    std::memset(entry->name, 0, sizeof entry->name);
  } else {
    platform::text::CopyText(entry->name, std::string_view(name));
  }
  std::memset(entry->callerArea, 0, sizeof entry->callerArea);
  return true;
}

// ---------------------------------------------------------------------------

const char* QVGetFileNamePart(const char* path) {
  if (path == nullptr) return nullptr;
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

const char16_t* QVGetFileNamePartW(const char16_t* path) {
  if (path == nullptr) return nullptr;
  const std::u16string_view text(path);
  const size_t slash = text.rfind(u'/');
  return slash == text.npos ? path : path + slash + 1;
}

bool QVIsAbsolutePath(const char* path) { return path != nullptr && path[0] == '/'; }
bool QVIsAbsolutePathW(const char16_t* path) { return path != nullptr && path[0] == u'/'; }

bool QVExpandPath(char* out, size_t outLength, const char* source, const char* baseFolder,
                  bool trailingSeparator) {
  if (out == nullptr || outLength < 1) return false;
  out[0] = '\0';
  if (source == nullptr) return false;
  // A drive letter or a server name points at another machine's disk.
  const auto kind = platform::fs::ClassifyWinPath(source);
  if (kind == platform::fs::WinPathKind::kDriveAbsolute ||
      kind == platform::fs::WinPathKind::kDriveRelative || kind == platform::fs::WinPathKind::kUnc) {
    return false;
  }

  std::string expanded;
  const std::string_view text(source);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '$') {
      const size_t close = text.find('$', i + 1);
      if (close == text.npos) break;
      std::string name(text.substr(i + 1, close - i - 1));
      for (char& n : name) n = AsciiUpper(n);
      if (name == "USERDOC") {
        const std::string documents = platform::fs::DocumentsFolder().string();
        if (documents.empty()) return false;
        expanded += documents;
      }
      i = close;
    } else {
      expanded += c == '\\' ? '/' : c;
    }
    if (expanded.size() >= outLength) return false;
  }

  std::string result;
  if (IsAbsolute(std::string_view(expanded))) {
    result = std::move(expanded);
  } else {
    if (!QVIsAbsolutePath(baseFolder)) return false;
    result = baseFolder;
    if (result.back() != '/') result += '/';
    result += expanded;
  }
  if (trailingSeparator) {
    if (result.back() != '/') result += '/';
  } else if (result.size() > 1 && result.back() == '/') {
    result.pop_back();
  }
  return CopyOut(out, outLength, std::string_view(result));
}

bool QVMakeAbsoluteFolder(char folder[kQVMaxPath], const char* baseFolder) {
  return MakeAbsoluteFolder(folder, baseFolder);
}

bool QVMakeAbsoluteFolderW(char16_t folder[kQVMaxPath], const char16_t* baseFolder) {
  return MakeAbsoluteFolder(folder, baseFolder);
}

bool QVPathsMatch(const char* pathA, const char* pathB, const char* baseFolder) {
  if (pathA == nullptr || pathB == nullptr || pathA[0] == '\0' || pathB[0] == '\0') return false;
  const std::string_view a(pathA), b(pathB);
  if (a == b) return true;
  const bool absA = IsAbsolute(a), absB = IsAbsolute(b);
  if (absA == absB || baseFolder == nullptr) return false;
  const std::string_view absolute = absA ? a : b;
  const std::string_view relative = absA ? b : a;
  const std::string_view base(baseFolder);
  if (absolute.substr(0, base.size()) != base) return false;
  std::string_view rest = absolute.substr(base.size());
  if ((base.empty() || base.back() != '/') && !rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return rest.substr(0, relative.size()) == relative;
}

bool QVSetFileExtension(char path[kQVMaxPath], const char* extension) {
  return SetFileExtension(path, extension);
}

bool QVSetFileExtensionW(char16_t path[kQVMaxPath], const char16_t* extension) {
  return SetFileExtension(path, extension);
}

bool QVSanitizeFileName(char* text) { return SanitizeFileName(text); }
bool QVSanitizeFileNameW(char16_t* text) { return SanitizeFileName(text); }

bool QVDirectoryExists(const char* path, int32_t mode) {
  if (path == nullptr || path[0] == '\0') return false;
  namespace pfs = platform::fs;
  pfs::AccessCheck check = pfs::AccessCheck::kExists;
  switch (mode) {
    case kQVAccessExists:
      check = pfs::AccessCheck::kExists;
      break;
    case kQVAccessRead:
      check = pfs::AccessCheck::kRead;
      break;
    case kQVAccessWrite:
      check = pfs::AccessCheck::kWrite;
      break;
    case kQVAccessReadWrite:
      check = pfs::AccessCheck::kReadWrite;
      break;
    default:
      return false;
  }
  // The file system ignores a trailing '/' on a folder by itself.
  if (!pfs::CanAccess(path, check)) return false;
  const auto facts = pfs::GetFileFacts(path);
  return facts.Ok() && facts.value.IsFolder();
}

bool QVCreateDirectoryTree(const char* path, uint32_t mode) {
  if (!QVIsAbsolutePath(path)) return false;
  std::string_view text(path);
  while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
  if (text.find("//") != text.npos) return false;
  return platform::fs::CreateFolders(std::filesystem::path(std::string(text)), mode).Ok();
}

std::string WideToStdString(const char16_t* text) {
  if (text == nullptr) return {};
  const std::u16string_view wide(text);
  if (!IsValidUtf16(wide)) return {};
  return platform::text::Utf16ToUtf8(wide);
}

// ---------------------------------------------------------------------------

bool QVFindFiles(CQVArrayT<platform::WIN32_FIND_DATAA>& found, const char* pattern) {
  if (pattern == nullptr) {
    found.Clear();
    return false;
  }
  return FindFiles(found, pattern);
}

bool QVFindFilesW(CQVArrayT<platform::WIN32_FIND_DATAW>& found, const char16_t* pattern) {
  found.Clear();
  if (pattern == nullptr || pattern[0] == u'\0') return false;
  const std::string narrow = WideToStdString(pattern);
  if (narrow.empty()) return false;
  return FindFiles(found, narrow);
}

bool QVIsCoreDataFileW(const char16_t* fileName) {
  int32_t category = 0, type = 0;
  return ClassifyWideName(fileName, &category, &type) && category == kQVFileCatText && type <= 3;
}

bool QVIsMediaFileW(const char16_t* fileName) {
  int32_t category = 0, type = 0;
  return ClassifyWideName(fileName, &category, &type) &&
         (category == kQVFileCatFloatMap || category == kQVFileCatMedia);
}

bool QVGetFileSize(uint64_t* size, const char* path) {
  if (size != nullptr) *size = 0;
  if (size == nullptr || path == nullptr || path[0] == '\0') return false;
  const auto facts = platform::fs::GetReadableFileFacts(path);
  if (!facts.Ok() || !facts.value.IsRegular() || facts.value.size == 0) return false;
  *size = facts.value.size;
  return true;
}

int32_t QVReadFileToBuffer(CQVArrayT<uint8_t>& buffer, const char* path, int32_t clear, uint64_t maxBytes) {
  if (clear != 0) buffer.count = 0;
  if (path == nullptr || path[0] == '\0') return 0;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const uint64_t start = buffer.count;
  bool ok = false;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode) &&
      !(S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > maxBytes)) {
    // The size is a hint only (the file may grow, special files report 0):
    // the limit holds for the bytes actually read.
    constexpr uint64_t kChunk = 64 * 1024;
    uint64_t got = 0;
    ok = true;
    if (S_ISREG(info.st_mode) && info.st_size > 0 &&
        buffer.capacity < start + static_cast<uint64_t>(info.st_size) + 1) {
      ok = buffer.SetCapacity(start + static_cast<uint64_t>(info.st_size) + 1, true) == 1;
    }
    while (ok) {
      // One byte past the limit tells a file that is too large.
      const uint64_t room = maxBytes - got;
      uint64_t chunk = room >= kChunk ? kChunk : room + 1;
      // Reads into the reserved room first, so that the end of a file of the
      // announced size is found without growing the array.
      if (buffer.capacity > buffer.count) chunk = std::min(chunk, buffer.capacity - buffer.count);
      if (buffer.Extend(chunk) != 1) {
        ok = false;
        break;
      }
      ssize_t n = 0;
      do {
        n = ::read(fd, buffer.buffer + start + got, static_cast<size_t>(chunk));
      } while (n < 0 && errno == EINTR);
      buffer.count -= chunk;
      if (n < 0) {
        ok = false;
        break;
      }
      got += static_cast<uint64_t>(n);
      buffer.count = start + got;
      if (got > maxBytes) ok = false;
      if (n == 0) break;
    }
  }
  ::close(fd);
  if (!ok) buffer.count = start;
  return ok ? 1 : 0;
}

bool QVLoadTextFileWide(CQVArrayT<char16_t>& text, const char* path, uint64_t maxBytes) {
  if (path == nullptr || path[0] == '\0') return QVFailWideText(text);
  const auto bytes = platform::fs::ReadWholeFile(path, maxBytes);
  if (!bytes.Ok()) return QVFailWideText(text);
  // The whole file is converted at once: a character is never split between
  // two pieces.
  if (!QVStoreWideText(text, platform::text::Utf8ToUtf16(bytes.value))) return QVFailWideText(text);
  return true;
}

bool QVLoadTextFileW(CQVArrayT<char16_t>& text, const char16_t* path, int32_t converting, uint64_t maxBytes) {
  const std::string narrow = WideToStdString(path);
  if (narrow.empty()) return QVFailWideText(text);
  if (converting != 0) return QVLoadTextFileWide(text, narrow.c_str(), maxBytes);
  const auto bytes = platform::fs::ReadWholeFile(narrow, maxBytes);
  if (!bytes.Ok()) return QVFailWideText(text);
  if (!QVStoreWideText(text, Utf16LeBytesToText(bytes.value))) return QVFailWideText(text);
  return true;
}

bool QVReadRemainingTextW(CQVArrayT<char16_t>& text, std::FILE* file, uint64_t maxBytes) {
  if (file == nullptr) return QVFailWideText(text);
  const off_t position = ::ftello(file);
  const auto facts = platform::fs::GetOpenFileFacts(file);
  if (position < 0 || !facts.Ok()) return QVFailWideText(text);
  // Bounded before anything is allocated; a file that grows meanwhile is
  // still cut at the limit below.
  const uint64_t at = static_cast<uint64_t>(position);
  if (facts.value.IsRegular() && facts.value.size > at && facts.value.size - at > maxBytes) {
    return QVFailWideText(text);
  }
  std::string bytes;
  char chunk[65536];
  for (;;) {
    const size_t n = std::fread(chunk, 1, sizeof chunk, file);
    if (n == 0) break;
    if (bytes.size() + n > maxBytes) return QVFailWideText(text);
    bytes.append(chunk, n);
  }
  if (std::ferror(file) != 0) return QVFailWideText(text);
  if (!QVStoreWideText(text, Utf16LeBytesToText(bytes))) return QVFailWideText(text);
  return true;
}
