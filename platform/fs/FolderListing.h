#pragma once
// Listing a folder with a file mask, the way the Windows product searched for
// files: '*' stands for any run of characters, '?' for exactly one, over
// code points (names are UTF-8), case-sensitively. "*.*" matches every name,
// also one without a dot, as it did on Windows.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/FileFacts.h"
#include "platform/fs/FsStatus.h"

namespace platform::fs {

bool HasWildcards(std::string_view mask) noexcept;
bool MatchesFileMask(std::string_view mask, std::string_view name);

struct FolderEntry {
  std::string name;
  FileFacts facts;
};

// The entries of the folder that match the mask, sorted by name (byte
// order, so the same on every machine), "." and ".." included when they
// match. A mask without wildcards names one entry, which is looked up
// directly. A link is described by what it points at, a dangling one by
// itself; an entry that disappears while the folder is read is left out.
// Nothing matching is success with no entries. Fails when the mask is empty
// (EINVAL) or the folder cannot be opened or read.
FsResult<std::vector<FolderEntry>> ListFolder(const std::filesystem::path& folder, std::string_view mask);

}  // namespace platform::fs
