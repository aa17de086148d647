#pragma once
// Known folders: where the system finds its own files and keeps the user's
// and the machine's data. The Windows product asked the shell for these; here
// they follow the XDG base directories, with overrides that every test sets
// to a temporary folder.
//
// Environment variables (read on every call, never cached):
//   HOME                     base of every default below
//   XDG_CONFIG_HOME          config folder        (default $HOME/.config)
//   XDG_DATA_HOME            data folder          (default $HOME/.local/share)
//   XDG_CACHE_HOME           cache folder         (default $HOME/.cache)
//   XDG_STATE_HOME           state folder         (default $HOME/.local/state)
//   XDG_RUNTIME_DIR          runtime folder       (no default)
//   XDG_DOCUMENTS_DIR        documents folder     (default $HOME/Documents)
//   NUVEXA_COMMON_APPDATA    machine-wide application data, where the core
//                            keeps its data (default: the data folder)
//   NUVEXA_PUBLIC_DOCUMENTS  public documents    (default: the documents folder)
//
// A value counts only when it is set, non-empty and absolute: a relative value
// is ignored as XDG requires, and the default applies. A folder that cannot be
// determined (no usable HOME for a default, no runtime folder) is an empty
// path, never a guess relative to the current directory. Results are
// lexically normal and carry no trailing separator.

#include <cstdint>
#include <filesystem>

namespace platform::fs {

enum class KnownFolder : int32_t {
  kModule = 0,  // folder of the running executable
  kHome,
  kConfig,
  kData,
  kCache,
  kState,
  kRuntime,
  kDocuments,
  kCommonAppData,
  kPublicDocuments,
};

std::filesystem::path GetKnownFolder(KnownFolder folder);

// Folder of the running executable (from /proc/self/exe); the program's own
// read-only files sit beside it.
std::filesystem::path ModuleFolder();
std::filesystem::path HomeFolder();
std::filesystem::path ConfigFolder();
std::filesystem::path DataFolder();
std::filesystem::path CacheFolder();
std::filesystem::path StateFolder();
std::filesystem::path RuntimeFolder();
std::filesystem::path DocumentsFolder();
std::filesystem::path CommonAppDataFolder();
std::filesystem::path PublicDocumentsFolder();

}  // namespace platform::fs
