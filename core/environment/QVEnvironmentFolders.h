#pragma once
// The environment's part that says where the core's files are: the module
// folder (the program's own read-only files), the base data folder with its
// nine standard sub-folders, the ini folder for definition and cache files,
// the shared application-data folder with the path extension of the
// per-machine files, the settings file and the boot-up start script; the
// file look-ups over these folders and the standard start script.
//
// Inside the program every path uses '/', and a folder held here always ends
// with one. The default base data folder is "Nuvexa/" below the machine-wide
// application-data folder (platform/fs: NUVEXA_COMMON_APPDATA, else
// $XDG_DATA_HOME), not a folder beside the installed binaries, which an
// installed program cannot write. Folders the environment creates are never
// group- or world-writable, whatever creation mode a caller names.
//
// Results as those of the environment (QVEnvironment.h): 1 done, -2 refused
// (error 12 when the environment is not set up), or the lock's own result
// (0 time-out, -1 aborted, -2 failed) when the lock was not obtained.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "core/environment/QVEnvironmentFrame.h"

class CQVEnvironmentIdentity;

// The standard sub-folders of the base data folder, by index.
inline constexpr int32_t kQVStdSubFolderCount = 9;
inline constexpr int32_t kQVStdSubFolderTemp = 7;
inline constexpr int32_t kQVStdSubFolderScripting = 2;
// "Calibration/", "Export/", "Scripting/", "Content/", "3DModel/", "Execute/",
// "TNC/", "Temp/", "Config/"; null outside 0..8.
const char* QVStdSubFolderName(int32_t index);

// Access modes of the file look-up.
inline constexpr int32_t kQVFindExists = 0;
inline constexpr int32_t kQVFindRead = 1;
inline constexpr int32_t kQVFindWrite = 2;
inline constexpr int32_t kQVFindReadWrite = 3;

// Folder creation modes as callers name them. Every mode creates folders
// that only their owner can write to (0755 less the umask): mode 8 asked the
// Windows product to let everyone change the data folders, from which
// settings and scripts are later read and run.
inline constexpr int32_t kQVFolderModeEveryone = 8;
inline constexpr int32_t kQVFolderModeAuthenticated = 4;

// Makes sure a folder exists (a trailing '/' is ignored); the mode is
// accepted for the callers' sake only (see above). 1, or 0 with error 5 (no
// folder) or 21 (it cannot be created, or it is not an absolute path: a
// folder is never created relative to the working folder).
int CheckOrCreateDirectory(const char* folder, size_t length, int32_t mode, int32_t* error);

// CheckOrCreateDirectory for the nine standard sub-folders of base, in index
// order; stops at the first failure with its error. Error 13 without a base
// folder, 37 when a path does not fit into 260 characters.
int CreateStdSubFolders(const char* baseFolder, int32_t mode, int32_t* error);

// Deletes the files of folder that match pattern ("*.tmp" when empty; "*.*"
// matches every name; case-sensitive); folders are never deleted. All
// matches are listed first, then deleted. 1 with error 21 when nothing was
// deleted, 1 with error 0 otherwise; 0 with error 47 when a deletion failed
// (the others are still deleted); 0 with error 74 when folder or pattern is
// 260 characters or more.
int DeleteFiles(const char* folder, const char* pattern, int32_t* error);

// A copy of the folders, for start-up logging and for callers that build
// many paths at once.
struct SQVEnvFolders {
  std::string module;    // ends with '/'
  std::string baseData;  // ends with '/' (or empty)
  int32_t baseDataSet = 0;
  std::string ini;  // ends with '/' (or empty)
  int32_t iniSet = 0;
  std::string sharedAppData;  // ends with '/'; empty when there is none
  std::string pathExtension;
};

struct SQVEnvironmentSetup {
  // The folder of the program's own read-only files; empty: the folder of
  // the running executable.
  std::filesystem::path moduleFolder;
};

class CQVEnvironmentFolders {
 public:
  CQVEnvironmentFolders(SQVEnvironmentFrame& frame, const CQVEnvironmentIdentity& identity);
  CQVEnvironmentFolders(const CQVEnvironmentFolders&) = delete;
  CQVEnvironmentFolders& operator=(const CQVEnvironmentFolders&) = delete;

  // ---- Set-up's share ----

  // Every path field empty.
  void Clear();
  // The module folder set-up names (the folder of the running executable
  // when none), in normal form with its '/'; false when there is none, it is
  // not absolute or it does not fit.
  static bool UsableModuleFolder(const SQVEnvironmentSetup& setup, std::string* folder);
  // Once the lock exists: the module folder, the shared application-data
  // folder, the default base data and ini folders and the settings file.
  void SetUp(const std::string& moduleFolder);

  // ---- File look-up (the caller holds the environment lock, shared or exclusive) ----

  // Looks a name up for access mode 0..3. Names may use '\' (converted). An
  // absolute name is tested alone; a name with a drive letter or a UNC name
  // names nothing here and is not found. A relative name is tried, in this
  // order, in the base data folder, its standard sub-folders except "Temp/",
  // the ini folder, the module folder and the module folder's parent, then
  // the shared application-data folder with the path extension. A trailing
  // '/' is dropped before each test (so an empty name finds the first
  // existing folder). 1 found (result holds the path), 0 with error 21.
  int FindFile(std::string* result, std::string_view name, int32_t mode, std::string_view pathExtension,
               int32_t* error) const;
  int FindFileW(std::u16string* result, std::u16string_view name, int32_t mode,
                std::u16string_view pathExtension, int32_t* error) const;

  // Look-up of files the core executes or takes its settings from (the
  // settings file, the boot-up start script): only the module folder and the
  // per-machine settings folder (the shared application-data folder with the
  // path extension) count, never a folder the core writes its data to. A
  // file that fails the trusted-file rule (platform/fs/TrustedFile.h: it and
  // its folder belong to root or the core's user and neither is writable by
  // group or others) is passed over like one that cannot be read, with a
  // kept log message that says why. Names must be relative and plain.
  // 1 found, 0 with error 21.
  int FindTrustedFile(std::string* result, std::string_view name, int32_t mode, int32_t* error);
  int FindTrustedFileW(std::u16string* result, std::u16string_view name, int32_t mode, int32_t* error);

  // The name under which a definition file is written: an absolute given
  // name unchanged; an empty one replaced by the default name; a name found
  // for writing by FindFileW (wide path extension); otherwise the ini folder
  // (or the module folder) followed by the default name. 1.
  int ResolveWriteFileName(std::u16string* result, std::u16string_view defaultName,
                           std::u16string_view givenName, int32_t* error) const;

  // FindFile for reading under the shared lock. Error 13 when the path found
  // does not fit 260 characters, 21 when nothing is found.
  int GetFilePath(char (&result)[kQVEnvPathChars], std::string_view name, int32_t* error, uint32_t timeoutMs);

  // ---- Folders ----

  // DeleteFiles on the base data folder's "Temp/". Error 5 when the base data
  // folder is empty, 75 when the path does not fit.
  int DeleteTempFiles(std::string_view pattern, int32_t* error, uint32_t timeoutMs);

  // Sets the base data folder ('\' converted) and marks it as set. A null
  // or empty folder resets it to the module folder, not marked as set. A
  // named folder that cannot be one (not absolute, with "..", too long for
  // its sub-folders, a file, or one that cannot be created) is refused with
  // error 74 before anything is created: the folder in force stays, and a
  // start-up notice names the folder and the reason. The nine sub-folders
  // are created after the lock is released; their failure gives error 74
  // too, with a notice.
  int SetBaseDataPath(const char* folder, int32_t* error, uint32_t timeoutMs);
  int IsBaseDataPathSet(int32_t* set);
  // As SetBaseDataPath without sub-folders; a null or unusable folder falls
  // back to the base data folder (marked as set), or the module folder (not
  // marked) when the base data folder is empty; a folder that cannot be
  // created falls back to the module folder (not marked).
  int SetIniPath(const char* folder, int32_t* error, uint32_t timeoutMs);
  int IsIniPathSet(int32_t* set);

  // Base data folder + sub-folder name. Error 5 without buffer, 13 for an
  // index outside 0..8, 75 when it does not fit.
  int GetDataSubPath(char* buffer, size_t size, int32_t index, int32_t* error, uint32_t timeoutMs);
  int GetDataSubPathW(char16_t* buffer, size_t size, int32_t index, int32_t* error, uint32_t timeoutMs);
  // The module folder (with its '/'). Error 13 without buffer or when it
  // does not fit.
  int GetModulePathW(char16_t* buffer, size_t size, int32_t* error, uint32_t timeoutMs);
  int GetFolders(SQVEnvFolders* folders, uint32_t timeoutMs);
  // The sub-folder below the shared application-data folder that the
  // per-machine files live in ('\' converted; a name with ".." or an
  // absolute name is refused with -2). Empty by default.
  int SetPathExtension(std::string_view extension);

  // Start-up's data-folder pass: the base data folder and its nine
  // sub-folders are made sure of (a second pass with mode 4 when the first
  // fails). When that fails too for a folder the caller named (marked as
  // set), a notice says so and the result is -2 with error 74 and no folder.
  // For the default folder, the module folder becomes the base data folder
  // (marked as set, unmarked when it cannot be created), a notice says so,
  // and the sub-folders are created there (error 74 when that fails).
  // folder gets the folder in force. 1, or -2 with the error of the failed
  // step (12, 70, 74); the folder is set whenever there is one.
  int EnsureDataFolders(std::string* folder, int32_t* error);
  // Start-up's ini-folder default: when the ini folder is not marked as set,
  // it becomes folder (as SetIniPath does). 1, 0 when the ini folder was
  // already set, or SetIniPath's result.
  int ApplyDefaultIniPath(std::string_view folder, int32_t* error);
  // The settings file the last start-up took its settings from (the one the
  // trusted look-up found, read or not); empty when none was found. 1, or
  // -2 when not set up (a path that does not fit is kept as none).
  int SetSettingsFile(std::string_view file);
  int GetSettingsFile(std::string* file, uint32_t timeoutMs);
  // Writes the settings file and the folders in force to the log (verbosity
  // 0, information).
  void LogChosenFolders();

  // ---- Start script ----

  // The boot-up start script: null or empty clears it; an absolute name is
  // stored as it is; a relative one is looked up with FindTrustedFileW and
  // stored with its full path; not found: -2, the old value stays.
  int SetBootUpStartScript(const char16_t* name);
  int GetBootUpStartScript(std::u16string* name, uint32_t timeoutMs);

  // Writes the standard start script "Scripting/<name>" below the base data
  // folder unless the file exists (it is never rewritten). The script
  // creates one presenter channel per presenter (1..32) and waits for each.
  // Error 13 for an empty name or one that would leave the folder, 12 not
  // set up, 70 lock, 75 base part too long, 37 name too long, 118 write
  // failed.
  int CheckOrCreateStdStartScript(std::string_view scriptName, int32_t* error, uint32_t timeoutMs);
  // The script's text for a presenter count (already limited to 1..32).
  static std::string StdStartScriptText(int32_t channels);

  // ---- For the other parts (the caller holds the lock) ----

  std::string_view PathExtension() const;
  // The base data and ini folders (each ending with '/', or empty).
  std::string_view BaseDataFolder() const;
  std::string_view IniFolder() const;

 private:
  // A flag read under the shared hold: 1, or -2 (no out, not ready) or the
  // hold's result.
  int ReadFlag(int32_t* out, const int32_t& flag);
  // Why a folder (ending with '/') cannot be the base data folder; empty
  // when it can, and then it exists (a missing one is created).
  static std::string UsableDataFolder(const std::string& folder);
  // Path work without the lock (the caller holds it).
  bool TestCandidate(std::string& candidate, int32_t mode) const;
  void SetFolderToModule(char (&folder)[kQVEnvPathChars]);
  int SetFolderLocked(const char* folder, bool isIni, bool* taken);

  SQVEnvironmentFrame& frame_;
  const CQVEnvironmentIdentity& identity_;
  char moduleFolder_[kQVEnvPathChars] = {};
  char16_t moduleFolderW_[kQVEnvPathChars] = {};
  char settingsFile_[kQVEnvPathChars] = {};  // see SetSettingsFile
  char16_t bootUpStartScript_[kQVEnvPathChars] = {};
  char baseData_[kQVEnvPathChars] = {};
  int32_t baseDataSet_ = 0;
  char ini_[kQVEnvPathChars] = {};
  int32_t iniSet_ = 0;
  // The drive application-data folder of the Windows product has no
  // counterpart: there are no drive letters.
  std::string sharedAppData_;
  char pathExtension_[kQVEnvPathChars] = {};
  char16_t pathExtensionW_[kQVEnvPathChars] = {};
};
