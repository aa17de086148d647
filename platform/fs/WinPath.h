#pragma once
// Windows path rules for paths that come from stored files or from another
// core: backslashes, drive letters, UNC names. Inside the program paths use
// '/'; convert at the boundary with ToForwardSlashes. Every comparison here is
// case-sensitive, as file names are on Linux.
//
// When reading a path in Windows form, both '\' and '/' separate components.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/fs/FsStatus.h"

namespace platform::fs {

inline bool IsWinSeparator(char c) noexcept { return c == '\\' || c == '/'; }

std::string ToForwardSlashes(std::string_view path);

enum class WinPathKind : int32_t {
  kRelative = 0,   // "a\b", "..\b", ""
  kDriveAbsolute,  // "C:\a", "c:/a", "C:\"
  kDriveRelative,  // "C:a", "C:" (relative to that drive's current folder)
  kUnc,            // "\\server\share", "//server/share", "\\?\C:\a"
  kRooted,         // "\a", "/a" (root of the current drive; absolute on Linux)
};

WinPathKind ClassifyWinPath(std::string_view path) noexcept;
bool HasDriveLetter(std::string_view path) noexcept;
bool IsUncPath(std::string_view path) noexcept;
// Anything but a plain relative path: drive letter, UNC or leading separator.
bool IsAnchoredWinPath(std::string_view path) noexcept;

// A path split the Windows way. The folder keeps its trailing separator (or
// is just the drive, "C:"); the extension starts at the last dot of the file
// name and keeps the dot, so ".profile" is all extension and "a." has ".".
// The parts are substrings of the input: separators are not converted.
struct WinPathParts {
  std::string folder;
  std::string name;
  std::string extension;
};

WinPathParts SplitWinPath(std::string_view path);
std::string WinFolderOf(std::string_view path);    // folder part
std::string WinFileNameOf(std::string_view path);  // name + extension
std::string WinExtensionOf(std::string_view path);

// Joins with exactly one '/' between the parts, whatever separators the folder
// ends with or the name starts with. An empty folder gives the name unchanged;
// an empty name gives the folder with a trailing separator.
std::string JoinPath(std::string_view folder, std::string_view name);

// The core keeps folder paths ending with a separator. Appends '/' unless the
// path already ends with one; an empty path stays empty (a lone "/" would turn
// "no folder" into the root).
std::string EnsureTrailingSeparator(std::string_view path);

// Same path after separator conversion, with repeated and trailing separators
// ignored; case-sensitive.
bool SameWinPath(std::string_view a, std::string_view b);

// Confines a relative path that came from file content, control data, another
// core or a network request to `folder` (which must be absolute). The path may
// use either separator. Refused with EINVAL: an empty path, a NUL byte, a
// drive letter, a UNC name, a leading separator, and any ".." that would step
// above the folder at any point. On success the value is the lexically normal
// absolute path inside the folder (the folder itself for "."). The check is
// lexical: a symbolic link inside the folder is followed by whoever opens it.
FsResult<std::filesystem::path> ConfinePath(const std::filesystem::path& folder,
                                            std::string_view relative);

}  // namespace platform::fs
