#include "core/environment/QVEnvironmentFolders.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/environment/QVEnvironmentIdentity.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/base/QVErrorTexts.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/formats/QVFileHelpers.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileFacts.h"
#include "platform/fs/Folders.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/TrustedFile.h"
#include "platform/fs/WinPath.h"
#include "platform/kernel/Event.h"
#include "platform/text/FixedText.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"

namespace {

namespace pfs = platform::fs;
namespace ptext = platform::text;

constexpr const char* kStdSubFolders[kQVStdSubFolderCount] = {
    "Calibration/", "Export/", "Scripting/", "Content/", "3DModel/", "Execute/", "TNC/", "Temp/", "Config/"};

// The wide look-ups: the narrow one on UTF-8 text, its result back in UTF-16.
template <typename Lookup>
int WideFileLookup(std::u16string* result, int32_t* error, Lookup lookup) {
  if (result == nullptr) {
    QVSetError(error, kQVErrParamMissing);
    return 0;
  }
  try {
    std::string found;
    const int r = lookup(&found);
    if (r == 1) *result = ptext::Utf8ToUtf16(found);
    return r;
  } catch (const std::bad_alloc&) {
    QVSetError(error, kQVErrCreateResource);
    return 0;
  }
}

constexpr const char* kDefaultDataFolderName = "Nuvexa/";

std::string_view Text(const char (&buffer)[kQVEnvPathChars]) { return ptext::TextOf(buffer); }

// Copies a path that fits (with its NUL) into a 260-character buffer; false
// (buffer unchanged) when it does not.
bool CopyPath(char (&buffer)[kQVEnvPathChars], std::string_view path) {
  if (path.size() >= kQVEnvPathChars) return false;
  std::memcpy(buffer, path.data(), path.size());
  std::memset(buffer + path.size(), 0, kQVEnvPathChars - path.size());
  return true;
}

bool CopyPathW(char16_t (&buffer)[kQVEnvPathChars], std::u16string_view path) {
  if (path.size() >= kQVEnvPathChars) return false;
  std::copy(path.begin(), path.end(), buffer);
  std::fill(buffer + path.size(), buffer + kQVEnvPathChars, u'\0');
  return true;
}

// Drops a trailing '/' (not from the root itself).
void DropTrailingSeparator(std::string& path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
}

bool HasDotDot(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// True when path lies in folder (both lexically normal-ish, folder ending
// with '/').
bool IsInside(std::string_view path, std::string_view folder) {
  if (folder.empty()) return false;
  return path.substr(0, folder.size()) == folder;
}

std::string NormalFolder(std::string_view folder) {
  std::string normal = std::filesystem::path(std::string(folder)).lexically_normal().string();
  return pfs::EnsureTrailingSeparator(normal);
}

pfs::AccessCheck AccessCheckOf(int32_t mode) {
  switch (mode & 3) {
    case kQVFindRead:
      return pfs::AccessCheck::kRead;
    case kQVFindWrite:
      return pfs::AccessCheck::kWrite;
    case kQVFindReadWrite:
      return pfs::AccessCheck::kReadWrite;
    default:
      return pfs::AccessCheck::kExists;
  }
}

// Characters of the longest standard sub-folder name.
size_t LongestSubFolderName() {
  size_t longest = 0;
  for (const char* name : kStdSubFolders) longest = std::max(longest, std::strlen(name));
  return longest;
}

}  // namespace

// Why a folder (ending with '/') cannot be the base data folder; empty when
// it can, and then it exists. Only an absolute folder without ".." counts,
// whose sub-folders fit into 260 characters; a missing one is created here.
std::string CQVEnvironmentFolders::UsableDataFolder(const std::string& folder) {
  if (folder.empty() || folder.front() != '/') return "it is not an absolute folder";
  if (HasDotDot(folder)) return "it steps up with '..'";
  if (folder.size() + LongestSubFolderName() >= kQVEnvPathChars) {
    return "the path is too long for its sub-folders (" + std::to_string(folder.size()) + " characters, at most " +
           std::to_string(kQVEnvPathChars - 1 - LongestSubFolderName()) + ")";
  }
  std::string path = folder;
  DropTrailingSeparator(path);
  const pfs::FsResult<pfs::FileFacts> facts = pfs::GetFileFacts(path);
  if (facts.Ok()) {
    if (facts.value.IsFolder()) return {};
    return facts.value.IsRegular() ? "it is a file, not a folder" : "it is not a folder";
  }
  const pfs::FsStatus created = pfs::CreateFolders(path, 0755);
  if (!created.Ok()) return "it cannot be created: " + created.message;
  return {};
}

const char* QVStdSubFolderName(int32_t index) {
  return index >= 0 && index < kQVStdSubFolderCount ? kStdSubFolders[index] : nullptr;
}

// ---------------------------------------------------------------------------
// Plain folder functions

int CheckOrCreateDirectory(const char* folder, size_t length, int32_t mode, int32_t* error) {
  (void)mode;
  if (folder == nullptr || length == 0) {
    QVSetError(error, kQVErrParamMissing);
    return 0;
  }
  std::string path = pfs::ToForwardSlashes(std::string_view(folder, ::strnlen(folder, length)));
  if (path.empty()) {
    QVSetError(error, kQVErrParamMissing);
    return 0;
  }
  DropTrailingSeparator(path);
  if (path.front() != '/') {
    QVSetError(error, kQVErrObjectNotFound);
    return 0;
  }
  if (QVDirectoryExists(path.c_str(), kQVAccessExists)) {
    QVSetError(error, kQVErrNone);
    return 1;
  }
  if (!QVCreateDirectoryTree(path.c_str(), 0755)) {
    QVSetError(error, kQVErrObjectNotFound);
    return 0;
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

int CreateStdSubFolders(const char* baseFolder, int32_t mode, int32_t* error) {
  if (baseFolder == nullptr || *baseFolder == '\0') {
    QVSetError(error, kQVErrParamMismatch);
    return 0;
  }
  const std::string base = pfs::EnsureTrailingSeparator(
      pfs::ToForwardSlashes(std::string_view(baseFolder, ::strnlen(baseFolder, kQVEnvPathChars))));
  for (const char* name : kStdSubFolders) {
    const std::string folder = base + name;
    if (folder.size() >= kQVEnvPathChars) {
      QVSetError(error, kQVErrCreateResource);
      return 0;
    }
    if (CheckOrCreateDirectory(folder.c_str(), folder.size(), mode, error) != 1) return 0;
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

int DeleteFiles(const char* folder, const char* pattern, int32_t* error) {
  const std::string_view folderText =
      folder != nullptr ? std::string_view(folder, ::strnlen(folder, kQVEnvPathChars)) : std::string_view();
  std::string_view patternText = pattern != nullptr
                                     ? std::string_view(pattern, ::strnlen(pattern, kQVEnvPathChars))
                                     : std::string_view();
  if (patternText.empty()) patternText = "*.tmp";
  if (folderText.size() >= kQVEnvPathChars || patternText.size() >= kQVEnvPathChars) {
    QVSetError(error, kQVErrSetData);
    return 0;
  }
  const std::string joined = folderText.empty() ? pfs::ToForwardSlashes(patternText)
                                                : pfs::JoinPath(pfs::ToForwardSlashes(folderText),
                                                                pfs::ToForwardSlashes(patternText));
  // A pattern relative to the working folder would delete whatever is there.
  if (joined.empty() || joined.front() != '/') {
    QVSetError(error, kQVErrParamMismatch);
    return 0;
  }
  const std::string matchFolder = joined.substr(0, joined.rfind('/') + 1);
  CQVArrayT<platform::WIN32_FIND_DATAA> found;
  int32_t deleted = 0;
  bool failed = false;
  if (QVFindFiles(found, joined.c_str())) {
    for (const platform::WIN32_FIND_DATAA& entry : found) {
      if ((entry.dwFileAttributes & kQVFileAttributeDirectory) != 0) continue;
      const std::string path = matchFolder + std::string(ptext::TextOf(entry.cFileName));
      if (::unlink(path.c_str()) == 0) {
        ++deleted;
      } else {
        failed = true;
      }
    }
  }
  if (failed) {
    QVSetError(error, kQVErrFileNotDestroyed);
    return 0;
  }
  QVSetError(error, deleted == 0 ? 21 : 0);
  return 1;
}

// ---------------------------------------------------------------------------
// Set-up

CQVEnvironmentFolders::CQVEnvironmentFolders(SQVEnvironmentFrame& frame,
                                             const CQVEnvironmentIdentity& identity)
    : frame_(frame), identity_(identity) {}

void CQVEnvironmentFolders::Clear() {
  // Every path field starts empty.
  std::memset(moduleFolder_, 0, sizeof(moduleFolder_));
  std::fill(std::begin(moduleFolderW_), std::end(moduleFolderW_), u'\0');
  std::memset(settingsFile_, 0, sizeof(settingsFile_));
  std::fill(std::begin(bootUpStartScript_), std::end(bootUpStartScript_), u'\0');
  std::memset(baseData_, 0, sizeof(baseData_));
  std::memset(ini_, 0, sizeof(ini_));
  baseDataSet_ = 0;
  iniSet_ = 0;
  sharedAppData_.clear();
  std::memset(pathExtension_, 0, sizeof(pathExtension_));
  std::fill(std::begin(pathExtensionW_), std::end(pathExtensionW_), u'\0');
}

bool CQVEnvironmentFolders::UsableModuleFolder(const SQVEnvironmentSetup& setup, std::string* folder) {
  const std::filesystem::path module = setup.moduleFolder.empty() ? pfs::ModuleFolder() : setup.moduleFolder;
  if (module.empty() || !module.is_absolute()) return false;
  *folder = NormalFolder(module.string());
  return folder->size() < kQVEnvPathChars;
}

void CQVEnvironmentFolders::SetUp(const std::string& moduleFolder) {
  CopyPath(moduleFolder_, moduleFolder);
  CopyPathW(moduleFolderW_, ptext::Utf8ToUtf16(moduleFolder));

  const std::filesystem::path shared = pfs::CommonAppDataFolder();
  if (!shared.empty()) sharedAppData_ = NormalFolder(shared.string());

  // The base data folder defaults to the program's folder below the
  // machine-wide application data; the module folder when there is none.
  const std::string base = sharedAppData_.empty() ? moduleFolder : sharedAppData_ + kDefaultDataFolderName;
  if (!CopyPath(baseData_, base)) CopyPath(baseData_, moduleFolder);
  CopyPath(ini_, Text(baseData_));
}

std::string_view CQVEnvironmentFolders::PathExtension() const { return Text(pathExtension_); }
std::string_view CQVEnvironmentFolders::BaseDataFolder() const { return Text(baseData_); }
std::string_view CQVEnvironmentFolders::IniFolder() const { return Text(ini_); }

// ---------------------------------------------------------------------------
// File look-up

bool CQVEnvironmentFolders::TestCandidate(std::string& candidate, int32_t mode) const {
  DropTrailingSeparator(candidate);
  if (candidate.empty()) return false;
  return pfs::CanAccess(candidate, AccessCheckOf(mode));
}

int CQVEnvironmentFolders::FindFile(std::string* result, std::string_view name, int32_t mode,
                                    std::string_view pathExtension, int32_t* error) const {
  if (result == nullptr) {
    QVSetError(error, kQVErrParamMissing);
    return 0;
  }
  try {
    const std::string n = pfs::ToForwardSlashes(name);
    auto found = [&](std::string candidate) {
      if (!TestCandidate(candidate, mode)) return false;
      *result = std::move(candidate);
      QVSetError(error, kQVErrNone);
      return true;
    };
    switch (pfs::ClassifyWinPath(name)) {
      case pfs::WinPathKind::kRooted:
        if (found(n)) return 1;
        QVSetError(error, kQVErrObjectNotFound);
        return 0;
      case pfs::WinPathKind::kDriveAbsolute:
      case pfs::WinPathKind::kDriveRelative:
      case pfs::WinPathKind::kUnc:
        // A drive letter or a server names a place on another machine.
        QVSetError(error, kQVErrObjectNotFound);
        return 0;
      case pfs::WinPathKind::kRelative:
        break;
    }
    const std::string_view base = Text(baseData_);
    if (!base.empty()) {
      if (found(std::string(base) + n)) return 1;
      if (!n.empty()) {
        for (int32_t i = 0; i < kQVStdSubFolderCount; ++i) {
          if (i == kQVStdSubFolderTemp) continue;
          if (found(std::string(base) + kStdSubFolders[i] + n)) return 1;
        }
      }
    }
    const std::string_view ini = Text(ini_);
    if (!ini.empty() && found(std::string(ini) + n)) return 1;
    const std::string_view module = Text(moduleFolder_);
    if (found(std::string(module) + n)) return 1;
    if (found(std::string(module) + "../" + n)) return 1;
    if (sharedAppData_.empty()) {
      QVSetError(error, kQVErrObjectNotFound);
      return 0;
    }
    std::string candidate = sharedAppData_ + pfs::ToForwardSlashes(pathExtension);
    if (!pathExtension.empty() && candidate.back() != '/') candidate += '/';
    if (found(candidate + n)) return 1;
    QVSetError(error, kQVErrObjectNotFound);
    return 0;
  } catch (const std::bad_alloc&) {
    QVSetError(error, kQVErrCreateResource);
    return 0;
  }
}

int CQVEnvironmentFolders::FindFileW(std::u16string* result, std::u16string_view name, int32_t mode,
                                     std::u16string_view pathExtension, int32_t* error) const {
  return WideFileLookup(result, error, [&](std::string* found) {
    return FindFile(found, ptext::Utf16ToUtf8(name), mode, ptext::Utf16ToUtf8(pathExtension), error);
  });
}

int CQVEnvironmentFolders::FindTrustedFile(std::string* result, std::string_view name, int32_t mode,
                                           int32_t* error) {
  if (result == nullptr) {
    QVSetError(error, kQVErrParamMissing);
    return 0;
  }
  try {
    const std::string n = pfs::ToForwardSlashes(name);
    if (n.empty() || pfs::IsAnchoredWinPath(name) || HasDotDot(n) || n.back() == '/') {
      QVSetError(error, kQVErrObjectNotFound);
      return 0;
    }
    std::vector<std::string> folders;
    folders.emplace_back(Text(moduleFolder_));
    if (!sharedAppData_.empty()) {
      const std::string settingsFolder = NormalFolder(sharedAppData_ + std::string(Text(pathExtension_)));
      // The per-machine settings folder counts only while the core does not
      // keep its own data there.
      const std::string_view base = Text(baseData_);
      const std::string_view ini = Text(ini_);
      if ((base.empty() || !IsInside(settingsFolder, NormalFolder(base))) &&
          (ini.empty() || !IsInside(settingsFolder, NormalFolder(ini)))) {
        folders.push_back(settingsFolder);
      }
    }
    for (const std::string& folder : folders) {
      std::string candidate = folder + n;
      if (!TestCandidate(candidate, mode)) continue;
      // The one rule for files the core runs or takes settings from; a file
      // that fails it counts as one that cannot be read.
      const pfs::TrustedFileCheck trust = pfs::CheckTrustedFile(candidate);
      if (!trust.Ok()) {
        frame_.kept.Notice(1, kQVErrLoadConfigFile,
                           "\"" + candidate + "\" is not used: " + trust.Describe() + ".");
        continue;
      }
      *result = std::move(candidate);
      QVSetError(error, kQVErrNone);
      return 1;
    }
    QVSetError(error, kQVErrObjectNotFound);
    return 0;
  } catch (const std::bad_alloc&) {
    QVSetError(error, kQVErrCreateResource);
    return 0;
  }
}

int CQVEnvironmentFolders::FindTrustedFileW(std::u16string* result, std::u16string_view name, int32_t mode,
                                            int32_t* error) {
  return WideFileLookup(result, error, [&](std::string* found) {
    return FindTrustedFile(found, ptext::Utf16ToUtf8(name), mode, error);
  });
}

int CQVEnvironmentFolders::ResolveWriteFileName(std::u16string* result, std::u16string_view defaultName,
                                                std::u16string_view givenName, int32_t* error) const {
  if (result == nullptr) {
    QVSetError(error, kQVErrParamMissing);
    return 0;
  }
  try {
    const std::string given = ptext::Utf16ToUtf8(givenName);
    if (pfs::ClassifyWinPath(given) == pfs::WinPathKind::kRooted) {
      *result = ptext::Utf8ToUtf16(pfs::ToForwardSlashes(given));
      QVSetError(error, kQVErrNone);
      return 1;
    }
    const std::u16string_view name = givenName.empty() ? defaultName : givenName;
    std::u16string found;
    if (FindFileW(&found, name, kQVFindWrite, pathExtensionW_, nullptr) == 1) {
      *result = std::move(found);
      QVSetError(error, kQVErrNone);
      return 1;
    }
    const std::string_view ini = Text(ini_);
    std::u16string folder =
        ini.empty() ? std::u16string(ptext::TextOf(moduleFolderW_)) : ptext::Utf8ToUtf16(ini);
    *result = folder + ptext::Utf8ToUtf16(pfs::ToForwardSlashes(ptext::Utf16ToUtf8(defaultName)));
    QVSetError(error, kQVErrNone);
    return 1;
  } catch (const std::bad_alloc&) {
    QVSetError(error, kQVErrCreateDynamicList);
    return 0;
  }
}

int CQVEnvironmentFolders::GetFilePath(char (&result)[kQVEnvPathChars], std::string_view name, int32_t* error,
                                       uint32_t timeoutMs) {
  result[0] = '\0';
  if (!frame_.IsReady()) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  std::string found;
  int r = 0;
  {
    CQVHold hold(frame_.lock, false, timeoutMs);
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaInterface);
      return hold.Result();
    }
    r = FindFile(&found, name, kQVFindRead, Text(pathExtension_), error);
  }
  if (r != 1) return r;
  if (!CopyPath(result, found)) {
    QVSetError(error, kQVErrParamMismatch);
    return -2;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Folders

int CQVEnvironmentFolders::DeleteTempFiles(std::string_view pattern, int32_t* error, uint32_t timeoutMs) {
  if (!frame_.IsReady()) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  std::string folder;
  {
    CQVHold hold(frame_.lock, false, timeoutMs);
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaInterface);
      return hold.Result();
    }
    const std::string_view base = Text(baseData_);
    if (base.empty()) {
      QVSetError(error, kQVErrParamMissing);
      return -2;
    }
    folder = std::string(base) + kStdSubFolders[kQVStdSubFolderTemp];
  }
  if (folder.size() >= kQVEnvPathChars) {
    QVSetError(error, kQVErrGetData);
    return -2;
  }
  const std::string patternText(pattern);
  return DeleteFiles(folder.c_str(), patternText.c_str(), error);
}

void CQVEnvironmentFolders::SetFolderToModule(char (&folder)[kQVEnvPathChars]) {
  CopyPath(folder, Text(moduleFolder_));
}

// Takes a folder for the base data or the ini folder with the lock held
// exclusively. Returns whether the given folder was taken; on false the
// caller's fallback applies. 0: no folder given; 1 taken; -1 unusable;
// -2 refused by CheckOrCreateDirectory.
int CQVEnvironmentFolders::SetFolderLocked(const char* folder, bool isIni, bool* taken) {
  char(&target)[kQVEnvPathChars] = isIni ? ini_ : baseData_;
  int32_t& set = isIni ? iniSet_ : baseDataSet_;
  *taken = false;
  if (folder == nullptr || *folder == '\0') return 0;
  const size_t length = ::strnlen(folder, kQVEnvPathChars);
  if (length >= kQVEnvPathChars) return -1;
  const std::string converted =
      pfs::EnsureTrailingSeparator(pfs::ToForwardSlashes(std::string_view(folder, length)));
  // Only an absolute folder: a relative one would depend on the working
  // folder, a drive letter names nothing here.
  if (converted.front() != '/' || HasDotDot(converted) || !CopyPath(target, converted)) return -1;
  set = 1;
  if (CheckOrCreateDirectory(target, converted.size(), kQVFolderModeEveryone, nullptr) != 1) return -2;
  *taken = true;
  return 1;
}

int CQVEnvironmentFolders::SetBaseDataPath(const char* folder, int32_t* error, uint32_t timeoutMs) {
  if (!frame_.IsReady()) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  std::string base;
  std::string given;
  if (folder != nullptr && *folder != '\0') {
    // A folder the caller names is taken or refused, never replaced: a
    // refused one leaves the data folder in force as it was and nothing
    // created anywhere.
    given.assign(folder, ::strnlen(folder, kQVEnvPathChars));
    const std::string converted = pfs::EnsureTrailingSeparator(pfs::ToForwardSlashes(given));
    const std::string why = ::strnlen(folder, kQVEnvPathChars) >= kQVEnvPathChars
                                ? std::string("the path is too long")
                                : UsableDataFolder(converted);
    if (!why.empty()) {
      std::string kept;
      {
        CQVHold hold(frame_.lock, false, timeoutMs);
        if (hold.Held()) kept = Text(baseData_);
      }
      frame_.kept.Notice(2, kQVErrSetData,
                         "The data folder \"" + given + "\" is refused: " + why +
                             ". Nothing was created there or in its place; the data folder stays \"" + kept +
                             "\".");
      QVSetError(error, kQVErrSetData);
      return -2;
    }
    CQVHold hold(frame_.lock, true, timeoutMs);
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaInterface);
      return hold.Result();
    }
    CopyPath(baseData_, converted);
    baseDataSet_ = 1;
    base = converted;
  } else {
    // No folder: back to the module folder, not marked as set.
    CQVHold hold(frame_.lock, true, timeoutMs);
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaInterface);
      return hold.Result();
    }
    SetFolderToModule(baseData_);
    baseDataSet_ = 0;
    base = Text(baseData_);
  }
  int32_t subError = 0;
  if (CreateStdSubFolders(base.c_str(), kQVFolderModeEveryone, &subError) != 1) {
    frame_.kept.Notice(2, kQVErrSetData,
                       "The sub-folders of the data folder \"" + base + "\" could not be created (" +
                           QVGetErrorDesc(subError) + ").");
    QVSetError(error, kQVErrSetData);
    return -2;
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

int CQVEnvironmentFolders::ReadFlag(int32_t* out, const int32_t& flag) {
  if (out == nullptr || !frame_.IsReady()) return -2;
  CQVHold hold(frame_.lock, false, platform::kernel::kInfinite);
  if (!hold.Held()) return hold.Result();
  *out = flag;
  return 1;
}

int CQVEnvironmentFolders::IsBaseDataPathSet(int32_t* set) { return ReadFlag(set, baseDataSet_); }

namespace {

// The ini folder's fallbacks when the given folder was not taken.
void IniFallback(int r, char (&ini)[kQVEnvPathChars], int32_t& iniSet, const char (&base)[kQVEnvPathChars],
                 const char (&module)[kQVEnvPathChars]) {
  if (r != -2 && base[0] != '\0') {
    CopyPath(ini, Text(base));
    iniSet = 1;
    return;
  }
  CopyPath(ini, Text(module));
  iniSet = 0;
}

}  // namespace

int CQVEnvironmentFolders::SetIniPath(const char* folder, int32_t* error, uint32_t timeoutMs) {
  return QVEnvironmentGuarded(frame_, true, timeoutMs, error, [&]() -> int {
    bool taken = false;
    const int r = SetFolderLocked(folder, true, &taken);
    if (!taken) IniFallback(r, ini_, iniSet_, baseData_, moduleFolder_);
    if (!taken && r != 0) {
      QVSetError(error, kQVErrSetData);
      return -2;
    }
    return 1;
  });
}

int CQVEnvironmentFolders::IsIniPathSet(int32_t* set) { return ReadFlag(set, iniSet_); }

int CQVEnvironmentFolders::GetDataSubPath(char* buffer, size_t size, int32_t index, int32_t* error,
                                          uint32_t timeoutMs) {
  if (!frame_.IsReady()) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  if (buffer == nullptr || size == 0) {
    QVSetError(error, kQVErrParamMissing);
    return -2;
  }
  buffer[0] = '\0';
  if (index < 0 || index >= kQVStdSubFolderCount) {
    QVSetError(error, kQVErrParamMismatch);
    return -2;
  }
  std::string path;
  {
    CQVHold hold(frame_.lock, false, timeoutMs);
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaInterface);
      return hold.Result();
    }
    path = std::string(Text(baseData_)) + kStdSubFolders[index];
  }
  if (path.size() >= size) {
    QVSetError(error, kQVErrGetData);
    return -2;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  QVSetError(error, kQVErrNone);
  return 1;
}

int CQVEnvironmentFolders::GetDataSubPathW(char16_t* buffer, size_t size, int32_t index, int32_t* error,
                                           uint32_t timeoutMs) {
  if (!frame_.IsReady()) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  if (buffer == nullptr || size == 0) {
    QVSetError(error, kQVErrParamMissing);
    return -2;
  }
  buffer[0] = u'\0';
  char narrow[kQVEnvPathChars * 4];
  const int r = GetDataSubPath(narrow, sizeof(narrow), index, error, timeoutMs);
  if (r != 1) return r;
  const std::u16string wide = ptext::Utf8ToUtf16(narrow);
  if (wide.size() >= size) {
    QVSetError(error, kQVErrGetData);
    return -2;
  }
  std::copy(wide.begin(), wide.end(), buffer);
  buffer[wide.size()] = u'\0';
  return 1;
}

int CQVEnvironmentFolders::GetModulePathW(char16_t* buffer, size_t size, int32_t* error, uint32_t timeoutMs) {
  if (!frame_.IsReady()) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  if (buffer == nullptr || size == 0) {
    QVSetError(error, kQVErrParamMismatch);
    return -2;
  }
  CQVHold hold(frame_.lock, false, timeoutMs);
  if (!hold.Held()) {
    QVSetError(error, kQVErrAreaInterface);
    return hold.Result();
  }
  const std::u16string_view module = ptext::TextOf(moduleFolderW_);
  if (module.size() >= size) {
    buffer[0] = u'\0';
    QVSetError(error, kQVErrParamMismatch);
    return -2;
  }
  std::copy(module.begin(), module.end(), buffer);
  buffer[module.size()] = u'\0';
  QVSetError(error, kQVErrNone);
  return 1;
}

int CQVEnvironmentFolders::GetFolders(SQVEnvFolders* folders, uint32_t timeoutMs) {
  if (folders == nullptr || !frame_.IsReady()) return -2;
  CQVHold hold(frame_.lock, false, timeoutMs);
  if (!hold.Held()) return hold.Result();
  folders->module = Text(moduleFolder_);
  folders->baseData = Text(baseData_);
  folders->baseDataSet = baseDataSet_;
  folders->ini = Text(ini_);
  folders->iniSet = iniSet_;
  folders->sharedAppData = sharedAppData_;
  folders->pathExtension = Text(pathExtension_);
  return 1;
}

int CQVEnvironmentFolders::SetPathExtension(std::string_view extension) {
  if (!frame_.IsReady()) return -2;
  const std::string converted = pfs::ToForwardSlashes(extension);
  if (pfs::IsAnchoredWinPath(extension) || HasDotDot(converted) || converted.size() >= kQVEnvPathChars)
    return -2;
  CQVHold hold(frame_.lock, true, platform::kernel::kInfinite);
  if (!hold.Held()) return hold.Result();
  CopyPath(pathExtension_, converted);
  CopyPathW(pathExtensionW_, ptext::Utf8ToUtf16(converted));
  return 1;
}

int CQVEnvironmentFolders::EnsureDataFolders(std::string* folder, int32_t* error) {
  if (folder == nullptr) {
    QVSetError(error, kQVErrParamMissing);
    return -2;
  }
  folder->clear();
  if (!frame_.IsReady()) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  std::string base;
  bool named = false;
  {
    CQVHold hold(frame_.lock, false, platform::kernel::kInfinite);
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaInterface);
      return hold.Result();
    }
    base = Text(baseData_);
    named = baseDataSet_ != 0;
  }
  auto pass = [&base](int32_t mode) {
    if (base.empty() || CheckOrCreateDirectory(base.c_str(), base.size(), mode, nullptr) != 1) return false;
    for (const char* name : kStdSubFolders) {
      const std::string sub = base + name;
      if (sub.size() >= kQVEnvPathChars ||
          CheckOrCreateDirectory(sub.c_str(), sub.size(), mode, nullptr) != 1) {
        return false;
      }
    }
    return true;
  };
  if (pass(kQVFolderModeEveryone) || pass(kQVFolderModeAuthenticated)) {
    *folder = base;
    QVSetError(error, kQVErrNone);
    return 1;
  }
  if (named) {
    // A folder the caller named is never swapped for the program's folder.
    frame_.kept.Notice(2, kQVErrSetData,
                       "The data folder \"" + base +
                           "\" or one of its sub-folders could not be created; the core keeps no data folder "
                           "and no log this time.");
    QVSetError(error, kQVErrSetData);
    return -2;
  }
  std::string module;
  {
    CQVHold hold(frame_.lock, true, platform::kernel::kInfinite);
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaInterface);
      return hold.Result();
    }
    SetFolderToModule(baseData_);
    baseDataSet_ = 1;
    module = Text(moduleFolder_);
    if (CheckOrCreateDirectory(module.c_str(), module.size(), kQVFolderModeEveryone, nullptr) != 1) {
      baseDataSet_ = 0;
    }
  }
  frame_.kept.Notice(1, kQVErrSetData,
                     "The default data folder \"" + base + "\" could not be created; the module folder \"" +
                         module + "\" is used instead.");
  *folder = module;
  if (CreateStdSubFolders(module.c_str(), kQVFolderModeEveryone, nullptr) != 1) {
    QVSetError(error, kQVErrSetData);
    return -2;
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

int CQVEnvironmentFolders::ApplyDefaultIniPath(std::string_view folder, int32_t* error) {
  return QVEnvironmentGuarded(frame_, true, platform::kernel::kInfinite, error, [&]() -> int {
    if (iniSet_ != 0) {
      QVSetError(error, kQVErrNone);
      return 0;
    }
    const std::string text(folder);
    bool taken = false;
    const int r = SetFolderLocked(text.c_str(), true, &taken);
    if (!taken) IniFallback(r, ini_, iniSet_, baseData_, moduleFolder_);
    if (!taken && r != 0) {
      QVSetError(error, kQVErrSetData);
      return -2;
    }
    return 1;
  });
}

int CQVEnvironmentFolders::SetSettingsFile(std::string_view file) {
  if (!frame_.IsReady()) return -2;
  CQVHold hold(frame_.lock, true, platform::kernel::kInfinite);
  if (!hold.Held()) return hold.Result();
  if (!CopyPath(settingsFile_, file)) std::memset(settingsFile_, 0, sizeof(settingsFile_));
  return 1;
}

int CQVEnvironmentFolders::GetSettingsFile(std::string* file, uint32_t timeoutMs) {
  if (file == nullptr || !frame_.IsReady()) return -2;
  CQVHold hold(frame_.lock, false, timeoutMs);
  if (!hold.Held()) return hold.Result();
  *file = Text(settingsFile_);
  return 1;
}

void CQVEnvironmentFolders::LogChosenFolders() {
  SQVEnvFolders folders;
  if (GetFolders(&folders, platform::kernel::kInfinite) != 1) return;
  std::string settings;
  if (GetSettingsFile(&settings, platform::kernel::kInfinite) == 1 && !settings.empty()) {
    LogPrintf(0, 0, "Settings file \"%s\".", settings.c_str());
  } else {
    LogPrintf(0, 0, "No settings file was read; every setting has its start value.");
  }
  LogPrintf(0, 0, "Module folder \"%s\".", folders.module.c_str());
  LogPrintf(0, 0, "Data folder \"%s\" (%s).", folders.baseData.c_str(),
            folders.baseDataSet != 0 ? "set" : "default");
  LogPrintf(0, 0, "Definition and cache files folder \"%s\" (%s).", folders.ini.c_str(),
            folders.iniSet != 0 ? "set" : "default");
  if (folders.sharedAppData.empty()) {
    LogPrintf(0, 1, "No machine-wide application-data folder.");
  } else {
    LogPrintf(0, 0, "Machine-wide settings folder \"%s%s\".", folders.sharedAppData.c_str(),
              folders.pathExtension.c_str());
  }
}

// ---------------------------------------------------------------------------
// Start script

int CQVEnvironmentFolders::SetBootUpStartScript(const char16_t* name) {
  if (!frame_.IsReady()) return -2;
  CQVHold hold(frame_.lock, true, platform::kernel::kInfinite);
  if (!hold.Held()) return hold.Result();
  if (name == nullptr || *name == u'\0') {
    std::fill(std::begin(bootUpStartScript_), std::end(bootUpStartScript_), u'\0');
    return 1;
  }
  const std::string narrow = ptext::Utf16ToUtf8(ptext::ToU16String(name));
  std::string path;
  switch (pfs::ClassifyWinPath(narrow)) {
    case pfs::WinPathKind::kRooted:
      path = pfs::ToForwardSlashes(narrow);
      break;
    case pfs::WinPathKind::kRelative:
      if (FindTrustedFile(&path, narrow, kQVFindRead, nullptr) != 1) return -2;
      break;
    default:
      return -2;
  }
  return CopyPathW(bootUpStartScript_, ptext::Utf8ToUtf16(path)) ? 1 : -2;
}

int CQVEnvironmentFolders::GetBootUpStartScript(std::u16string* name, uint32_t timeoutMs) {
  if (name == nullptr || !frame_.IsReady()) return -2;
  CQVHold hold(frame_.lock, false, timeoutMs);
  if (!hold.Held()) return hold.Result();
  *name = ptext::TextOf(bootUpStartScript_);
  return 1;
}

std::string CQVEnvironmentFolders::StdStartScriptText(int32_t channels) {
  std::string text;
  auto line = [&text](std::string_view content) {
    text += content;
    text += "\r\n";
  };
  line("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
  line("<Qelvar>");
  line(ptext::Format("  <File version=\"%s\" build=\"%.0i\" />", "1.0.0", 11064));
  line("<task action=\"manipulate\" type=\"GUI\" >");
  line("<element tSector=\"main\" tIdent=\"typ\" id=\"wait dialog\" />");
  line("<param tRequest=\"create client window\" />");
  line("</task>");
  for (int32_t i = 1; i <= channels; ++i) {
    const std::string name = ptext::Format("RP%.1i", i);
    line(ptext::Format("<task action=\"create\" name=\"%s\" type=\"behaviour\" subtype=\"presenter\" />",
                       name.c_str()));
  }
  for (int32_t i = 1; i <= channels; ++i) {
    const std::string name = ptext::Format("RP%.1i", i);
    line(ptext::Format("<task action=\"wait\" name=\"%s\" state=\"validate\"/>", name.c_str()));
  }
  line("<task action=\"manipulate\" type=\"GUI\" >");
  line("<element tSector=\"main\" tIdent=\"typ\" id=\"wait dialog\" />");
  line("<param tRequest=\"destroy client window\" />");
  line("</task>");
  line("<task action=\"manipulate\" type=\"GUI\">");
  line("<element tSector=\"main\" tIdent=\"typ\" id=\"common task\"/>");
  line("<param tRequest=\"first init\"/>");
  line("</task>");
  line("</Qelvar>");
  return text;
}

int CQVEnvironmentFolders::CheckOrCreateStdStartScript(std::string_view scriptName, int32_t* error,
                                                       uint32_t timeoutMs) {
  if (scriptName.empty()) {
    QVSetError(error, kQVErrParamMismatch);
    return -2;
  }
  if (!frame_.IsReady()) {
    QVSetError(error, kQVErrAreaNotInitialized);
    return -2;
  }
  std::string base;
  int32_t presenters = 1;
  {
    CQVHold hold(frame_.lock, false, timeoutMs);
    if (!hold.Held()) {
      QVSetError(error, kQVErrAreaInterface);
      return hold.Result();
    }
    base = Text(baseData_);
    presenters = identity_.PresenterCount();
  }
  const std::string folder = base + kStdSubFolders[kQVStdSubFolderScripting];
  if (folder.size() >= kQVEnvPathChars || folder.front() != '/') {
    QVSetError(error, kQVErrGetData);
    return -2;
  }
  // The name stays inside the scripting folder.
  const pfs::FsResult<std::filesystem::path> confined = pfs::ConfinePath(folder, scriptName);
  if (!confined.Ok() || confined.value.string().size() <= folder.size() - 1 ||
      pfs::ToForwardSlashes(scriptName).back() == '/') {
    QVSetError(error, kQVErrParamMismatch);
    return -2;
  }
  const std::string path = confined.value.string();
  if (path.size() >= kQVEnvPathChars) {
    QVSetError(error, kQVErrCreateResource);
    return -2;
  }
  if (pfs::EntryExists(path)) {
    QVSetError(error, kQVErrNone);
    return 1;
  }
  int32_t channels = presenters;
  if (channels < 0 || channels > 998) {
    channels = 32;
  } else {
    channels = std::clamp(channels, 1, 32);
  }
  std::string text;
  try {
    text = StdStartScriptText(channels);
  } catch (const std::bad_alloc&) {
    QVSetError(error, kQVErrCreateDynamicList);
    return -2;
  }
  if (!pfs::WriteFileAtomic(path, text).Ok()) {
    QVSetError(error, kQVErrSaveToFile);
    return -2;
  }
  QVSetError(error, kQVErrNone);
  return 1;
}
