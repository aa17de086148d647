#include "platform/fs/TrustedFile.h"

#include <sys/stat.h>

#include <system_error>

#include "platform/fs/FileFacts.h"

namespace platform::fs {

namespace {

struct TrustFailureRow {
  TrustFailure failure;
  std::string_view text;
};

constexpr TrustFailureRow kTrustFailures[] = {
    {TrustFailure::kNone, ""},
    {TrustFailure::kNotAbsolute, "not an absolute path"},
    {TrustFailure::kStepsUp, "path steps up with '..'"},
    {TrustFailure::kNotFound, "not found"},
    {TrustFailure::kNotRegularFile, "not a regular file"},
    {TrustFailure::kFileOwner, "file belongs to another user"},
    {TrustFailure::kFileWritable, "file is writable by other users"},
    {TrustFailure::kFolderNotFound, "folder not found"},
    {TrustFailure::kFolderOwner, "folder belongs to another user"},
    {TrustFailure::kFolderWritable, "folder is writable by other users"},
};

bool OwnedByUs(const FileFacts& facts) { return facts.owner == 0 || facts.owner == CurrentUserId(); }

bool WritableByOthers(const FileFacts& facts) {
  return (facts.permissions & (kGroupWriteBit | kOthersWriteBit)) != 0;
}

// What a path that is no regular file leads to.
std::string_view KindOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  if (S_ISDIR(info.st_mode)) return "a folder";
  if (S_ISFIFO(info.st_mode)) return "a FIFO";
  if (S_ISCHR(info.st_mode)) return "a character device";
  if (S_ISBLK(info.st_mode)) return "a block device";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  return {};
}

}  // namespace

std::string TrustedFileCheck::Describe() const {
  std::string text(Reason());
  if (failure == TrustFailure::kNotRegularFile && !kind.empty()) {
    text += " but ";
    text += kind;
  }
  return text;
}

std::string_view TrustFailureText(TrustFailure failure) noexcept {
  for (const TrustFailureRow& row : kTrustFailures) {
    if (row.failure == failure) return row.text;
  }
  return "not trusted";
}

TrustedFileCheck CheckTrustedFile(const std::filesystem::path& path) {
  TrustedFileCheck check;
  const auto fail = [&check](TrustFailure failure) {
    check.failure = failure;
    return check;
  };
  if (path.empty() || !path.is_absolute()) return fail(TrustFailure::kNotAbsolute);
  for (const auto& part : path) {
    if (part == "..") return fail(TrustFailure::kStepsUp);
  }
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(path, ec);
  if (ec) return fail(TrustFailure::kNotFound);
  check.resolved = std::move(real);

  const FsResult<FileFacts> file = GetFileFacts(check.resolved);
  if (!file.Ok()) return fail(TrustFailure::kNotFound);
  if (!file.value.IsRegular()) {
    check.kind = KindOf(check.resolved);
    return fail(TrustFailure::kNotRegularFile);
  }
  if (!OwnedByUs(file.value)) return fail(TrustFailure::kFileOwner);
  if (WritableByOthers(file.value)) return fail(TrustFailure::kFileWritable);

  const FsResult<FileFacts> folder = GetFileFacts(check.resolved.parent_path());
  if (!folder.Ok() || !folder.value.IsFolder()) return fail(TrustFailure::kFolderNotFound);
  if (!OwnedByUs(folder.value)) return fail(TrustFailure::kFolderOwner);
  if (WritableByOthers(folder.value)) return fail(TrustFailure::kFolderWritable);
  return check;
}

}  // namespace platform::fs
