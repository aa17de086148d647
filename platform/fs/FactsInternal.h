#pragma once
// Shared by the file-facts and folder-listing sources; not for other callers.

#include "platform/fs/FileFacts.h"

namespace platform::fs::internal {

// statx of name relative to the folder descriptor (AT_FDCWD for the working
// folder; an empty name with AT_EMPTY_PATH for the descriptor itself). The
// errno value of a failure, 0 on success.
int FactsAt(int folderDescriptor, const char* name, int flags, FileFacts& facts) noexcept;

}  // namespace platform::fs::internal
