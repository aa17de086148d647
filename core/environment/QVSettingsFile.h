#pragma once
// The reader of the settings file Nuvexa.ini: an XML document whose root
// element Qelvar holds Nuvexa, below which every section is an element and
// every setting an attribute. The core reads it once per start-up, before
// the log is open, and never writes it. The sections and their keys are the
// tables of QVSettingsTable.h, read in table order.
//
// Nothing here blocks on the user: a file that is not well-formed XML leaves
// every setting as it was, and its parse error (with line and column) is a
// start-up notice (SQVEnvironment::KeepNotice): standard error at once, then
// the log whatever its level and the front end once start-up has the log
// open.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/environment/QVSettingsOptionRecords.h"
#include "core/environment/QVSettingsRecords.h"
#include "core/environment/QVSettingsTable.h"

struct SQVEnvironment;

inline constexpr const char* kQVSettingsFileName = "Nuvexa.ini";
// A settings file is small; anything larger is refused unread.
inline constexpr uint64_t kQVMaxSettingsFileBytes = 4ull * 1024 * 1024;

// Blocks that the reader collects for the environment's setters.
struct SQVSettingsLocalBlocks {
  uint32_t clientClearFlags = 0;    // Maintenance/Client ClearRTData_AbsDisplay
  int32_t allowSystemShutdown = 0;  // Maintenance/Client AllowSystemShutdown
  SQVSettingsOptionLocals options{};  // processing, run-time and device sections
};

// What the tables' records and hooks work on during one reading.
struct SQVSettingsContext {
  SQVEnvironment& environment;
  SQVSettingsRecords& records;
  int32_t coreUid;  // the environment's core identity when reading began
  SQVSettingsLocalBlocks local;
};

// The sections in reading order.
std::span<const SQVSettingsSection> QVSettingsSections();

// Flags of Maintenance/Client ClearRTData_AbsDisplay: C 1, R 2, L 4, P 8,
// S 0x80 (either case); other characters are ignored.
uint32_t QVClientClearFlagsFromLetters(std::string_view letters);

// The text of the settings key meshCullMode as a number: "cw" 2, "ccw" 3,
// "model" 0 (letters in any case), anything else 1.
int32_t QVMeshCullModeFromText(std::string_view text);

// The folder debug images go to when the settings name none: one of this
// user's own, "Nuvexa/DebugImages/" below the cache folder; empty without a
// cache folder. Reading the settings creates nothing: the folder is made by
// the first debug image saved (QVEnsureDebugImageFolder).
std::string QVPrivateDebugImageFolder();

// For whoever saves a debug image, before each save: whether the folder of
// DefaultSavePath is there to save into. The private default folder is
// created on first use, owner only (an older one with a looser mode is made
// private again); a folder the settings name is never created here. 1
// ready; 0 saving is not permitted (PermitSaving 0, or no folder); -2 the
// folder is missing or could not be made.
int QVEnsureDebugImageFolder(const SQVDebugOptions& debug);

// Reads the settings file into records and the environment's blocks. 1 when
// the document was read (whether or not it held any section); 0 when the
// path is empty or the file cannot be read (nothing applied); -1 when it is
// not well-formed XML (nothing applied; the parse error is a start-up
// notice). The start-up's SQVCoreState::LoadSettingsFile calls this with the
// path FindTrustedFileW found.
int QVLoadSettingsFile(SQVEnvironment& environment, SQVSettingsRecords& records,
                       const std::filesystem::path& file);
