#include "platform/fs/WinPath.h"

#include <cerrno>
#include <vector>

namespace platform::fs {

namespace {

bool IsAsciiLetter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Separator-converted form with runs of separators collapsed and a trailing
// separator dropped (except for the root itself).
std::string Canonical(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    const char d = c == '\\' ? '/' : c;
    if (d == '/' && !out.empty() && out.back() == '/') {
      continue;
    }
    out.push_back(d);
  }
  if (out.size() > 1 && out.back() == '/') {
    out.pop_back();
  }
  return out;
}

}  // namespace

std::string ToForwardSlashes(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') {
      c = '/';
    }
  }
  return out;
}

bool HasDriveLetter(std::string_view path) noexcept {
  return path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':';
}

bool IsUncPath(std::string_view path) noexcept {
  return path.size() >= 3 && IsWinSeparator(path[0]) && IsWinSeparator(path[1]) &&
         !IsWinSeparator(path[2]);
}

WinPathKind ClassifyWinPath(std::string_view path) noexcept {
  if (HasDriveLetter(path)) {
    return path.size() >= 3 && IsWinSeparator(path[2]) ? WinPathKind::kDriveAbsolute
                                                        : WinPathKind::kDriveRelative;
  }
  if (IsUncPath(path)) {
    return WinPathKind::kUnc;
  }
  if (!path.empty() && IsWinSeparator(path[0])) {
    return WinPathKind::kRooted;
  }
  return WinPathKind::kRelative;
}

bool IsAnchoredWinPath(std::string_view path) noexcept {
  return ClassifyWinPath(path) != WinPathKind::kRelative;
}

WinPathParts SplitWinPath(std::string_view path) {
  size_t folderEnd = 0;
  for (size_t i = path.size(); i > 0; --i) {
    if (IsWinSeparator(path[i - 1])) {
      folderEnd = i;
      break;
    }
  }
  if (folderEnd == 0 && HasDriveLetter(path)) {
    folderEnd = 2;
  }
  WinPathParts parts;
  parts.folder = std::string(path.substr(0, folderEnd));
  const std::string_view file = path.substr(folderEnd);
  const size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) {
    parts.name = std::string(file);
  } else {
    parts.name = std::string(file.substr(0, dot));
    parts.extension = std::string(file.substr(dot));
  }
  return parts;
}

std::string WinFolderOf(std::string_view path) { return SplitWinPath(path).folder; }

std::string WinFileNameOf(std::string_view path) {
  WinPathParts parts = SplitWinPath(path);
  return parts.name + parts.extension;
}

std::string WinExtensionOf(std::string_view path) { return SplitWinPath(path).extension; }

std::string JoinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) {
    return std::string(name);
  }
  while (!folder.empty() && IsWinSeparator(folder.back())) {
    folder.remove_suffix(1);
  }
  while (!name.empty() && IsWinSeparator(name.front())) {
    name.remove_prefix(1);
  }
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out.append(folder).push_back('/');
  out.append(name);
  return out;
}

std::string EnsureTrailingSeparator(std::string_view path) {
  std::string out(path);
  if (!out.empty() && out.back() != '/') {
    out.push_back('/');
  }
  return out;
}

bool SameWinPath(std::string_view a, std::string_view b) { return Canonical(a) == Canonical(b); }

FsResult<std::filesystem::path> ConfinePath(const std::filesystem::path& folder,
                                            std::string_view relative) {
  FsResult<std::filesystem::path> result;
  std::string shown;
  for (const char c : relative) {
    shown.append(c == '\0' ? std::string_view("\\0") : std::string_view(&c, 1));
  }
  if (!folder.is_absolute()) {
    result.status = FsStatus::Failure(EINVAL, "confining folder is not absolute", folder);
    return result;
  }
  if (relative.empty()) {
    result.status = FsStatus::Failure(EINVAL, "empty path cannot be confined to '" +
                                                  folder.native() + "'");
    return result;
  }
  const char* refusal = nullptr;
  if (relative.find('\0') != std::string_view::npos) {
    refusal = "path with a NUL byte refused";
  } else {
    switch (ClassifyWinPath(relative)) {
      case WinPathKind::kRelative:
        break;
      case WinPathKind::kDriveAbsolute:
      case WinPathKind::kDriveRelative:
        refusal = "path with a drive letter refused";
        break;
      case WinPathKind::kUnc:
        refusal = "UNC path refused";
        break;
      case WinPathKind::kRooted:
        refusal = "absolute path refused";
        break;
    }
  }
  if (refusal == nullptr) {
    std::vector<std::string_view> kept;
    size_t start = 0;
    while (start <= relative.size()) {
      size_t end = start;
      while (end < relative.size() && !IsWinSeparator(relative[end])) {
        ++end;
      }
      const std::string_view part = relative.substr(start, end - start);
      if (part == "..") {
        if (kept.empty()) {
          refusal = "path leaving its folder refused";
          break;
        }
        kept.pop_back();
      } else if (!part.empty() && part != ".") {
        kept.push_back(part);
      }
      start = end + 1;
    }
    if (refusal == nullptr) {
      std::filesystem::path confined = folder.lexically_normal();
      if (!confined.has_filename() && confined != confined.root_path()) {
        confined = confined.parent_path();
      }
      for (const std::string_view part : kept) {
        confined /= part;
      }
      result.value = std::move(confined);
      return result;
    }
  }
  result.status = FsStatus::Failure(
      EINVAL, std::string(refusal) + ": '" + shown + "' in '" + folder.native() + "'");
  return result;
}

}  // namespace platform::fs
