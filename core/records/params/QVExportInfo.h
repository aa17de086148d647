#pragma once
// What an export of a calibration produced: per export source, parts that
// say which files were written, for which core (computer) and for which
// displays. Kept in the export-info cache (QVExportInfoCache.ini) as
// ExportInfoSrc elements with CalibPart children, so that later task steps
// can copy, send, restore or hand the files to warp devices.
//
// Paths are kept with '/'; backslash paths of cache files written on Windows
// are converted when read. Records carry no lock: the owner of the cache
// guards them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "core/runtime/base/QVArray.h"
#include "core/runtime/formats/QVFileHelpers.h"
#include "platform/xml/Node.h"

// One exported file.
struct SQVExportFileDef {
  SQVFilePathInfo info;
  // Identifier of the file within the export.
  char16_t idString[128];
  // The core the file belongs to.
  char core[72];
  // Hardware identifier of the display the file is for; empty when none.
  char16_t hwID[260];
};
static_assert(std::is_trivially_copyable_v<SQVExportFileDef>);
static_assert(offsetof(SQVExportFileDef, idString) == 288);
static_assert(offsetof(SQVExportFileDef, core) == 544);
static_assert(offsetof(SQVExportFileDef, hwID) == 616);
static_assert(sizeof(SQVExportFileDef) == 1136);
// The same shape as the export writers' file entries.
static_assert(sizeof(SQVExportFileDef) == sizeof(SQVFileEntry));

// A display identifier of a part.
struct SQVExportDisplayId {
  char16_t hwID[260];
};
static_assert(sizeof(SQVExportDisplayId) == 520);

// A core name as CollectCoreNames lists them.
struct SQVExportCoreName {
  char name[72];
};
static_assert(sizeof(SQVExportCoreName) == 72);

// What PutPart takes of a finished export: its type and the folder below
// which it wrote its files.
struct SQVExportInfoOrigin {
  int32_t tExport = 0;
  char baseFolder[260] = {};
};

// Parses the path (it must have a file name with an extension dot that is not
// its first character), takes the identifier (1 to 127 characters) and the
// core (cut to 71 bytes; empty when null) and clears hwID. 1, or 0 with the
// definition cleared (type -1).
int32_t QVMakeExportFileDef(SQVExportFileDef* def, const char* path, const char16_t* idString,
                            const char* core) noexcept;

// One CalibPart: the files of one calibration exported for one core.
struct SQVExportInfoPart {
  // "local" for this computer.
  char core[72] = {};
  char16_t desc[128] = {};
  // Calibration type 0 to 4, export type 1 to 18.
  int32_t tCalib = 0;
  int32_t tExport = 0;
  // Folder below which the files lie; ends with '/' when PutPart set it.
  char basePath[260] = {};
  CQVArrayT<SQVExportFileDef> fileDefs;
  // Each identifier once.
  CQVArrayT<SQVExportDisplayId> displays;
  SQVExportInfoPart* next = nullptr;
  SQVExportInfoPart* prev = nullptr;

  SQVExportInfoPart() noexcept = default;
  ~SQVExportInfoPart() { Free(); }
  SQVExportInfoPart(const SQVExportInfoPart&) = delete;
  SQVExportInfoPart& operator=(const SQVExportInfoPart&) = delete;

  // Empty arrays, plain part zeroed, then desc, tCalib and core (desc cut to
  // 127 characters, core to 71 bytes; null leaves them empty). The links stay.
  SQVExportInfoPart* Init(const char16_t* desc, int32_t tCalib, const char* core) noexcept;
  // Frees both arrays and zeroes the plain part; the links stay.
  void Free() noexcept;
  void Destroy() noexcept { Free(); }
  // Plain part and both arrays. 1, or 0 with the part emptied.
  int32_t CopyFrom(const SQVExportInfoPart& source) noexcept;
  // CopyFrom; a null source frees the part (1).
  int32_t Assign(const SQVExportInfoPart* source) noexcept;
  bool HasContent() const noexcept { return core[0] != '\0' && desc[0] != u'\0' && fileDefs.count != 0; }

  // Reads a CalibPart element: desc (at most 127 characters), tCalib (0 to
  // 4), tExport (1 to 18) and core (at most 71 bytes) required; basePath
  // optional (at most 259 bytes, else empty); FileDef children with fullPath
  // and idString required and hwID optional (at most 259 characters, else
  // empty); DesktopDisplay children whose non-empty hwID (at most 259
  // characters) is kept once. 1 a complete part; 0 a well-formed part
  // without desc, core or files; -1 an invalid element (the part freed).
  int32_t ReadXml(platform::xml::Node element);

  // Appends the path record of every file not yet listed (by exact path) to
  // list, emptied first when clear is set. 1 the list grew; 0 it did not
  // (also for a part without desc, core or files); -1 out of memory.
  int32_t CollectFiles(CQVArrayT<SQVFilePathInfo>* list, bool clear) const noexcept;

  // Builds the target path of one of the part's files into out (kQVMaxPath
  // bytes): the folder (with '/'), the file's folder below basePath, the
  // pattern with its placeholders expanded, the file's extension, made
  // unique against names with "_<n>" (n from names' count up). Placeholders:
  // $ip$ the core unless it is "local" (then a '_' just before it goes),
  // $org$ the file's name without extension; other placeholders are
  // dropped and an unclosed '$' ends the pattern. A core or file name that
  // holds a separator or is "..", and a result that would leave the folder,
  // are refused. 1 built; 0 refused (out unchanged); -1 kQVMaxPath bytes or
  // more, or out of memory (out unchanged).
  int32_t BuildTargetPath(char* out, const CQVArrayT<SQVFilePathInfo>* names, const char* folder,
                          const char* pattern, const SQVFilePathInfo* file) const noexcept;

 private:
  int32_t BuildTargetPathText(char* out, const CQVArrayT<SQVFilePathInfo>* names, const char* folder,
                              const char* pattern, const SQVFilePathInfo* file) const;
};

struct SQVExportInfoPartList {
  SQVExportInfoPart* first = nullptr;
  SQVExportInfoPart* last = nullptr;
  SQVExportInfoPart* cursor = nullptr;
  int64_t count = 0;

  SQVExportInfoPartList() noexcept = default;
  ~SQVExportInfoPartList() { Clear(); }
  SQVExportInfoPartList(const SQVExportInfoPartList&) = delete;
  SQVExportInfoPartList& operator=(const SQVExportInfoPartList&) = delete;

  // Takes a heap part at the tail.
  void PushBack(SQVExportInfoPart* part) noexcept;
  // Unlinks a part of the list (not deleted). False when it is not listed.
  bool Unlink(SQVExportInfoPart* part) noexcept;
  // Deletes every part.
  void Clear() noexcept;
  // Makes this list equal to source: its parts copied into this list's
  // records in order, new records appended for the rest, surplus ones
  // deleted. True; false with this list emptied when a copy fails.
  bool Assign(const SQVExportInfoPartList& source) noexcept;

  // Lists the files of one display as "<hwID>" "<path>" pairs, each item in
  // double quotes and followed by one blank, in list order. A file whose
  // path or identifier holds a double quote is left out (logged). 1 files
  // listed (status 0); 0 none, out empty (status 1); -1 out of memory
  // (status 43).
  int32_t ListDisplayFiles(std::string* out, const char16_t* hwID, int32_t* status) const;
};

// One ExportInfoSrc with its parts.
struct SQVExportInfoSrc {
  int32_t bValid = 0;
  int32_t tSrc = 5;
  char idString[72] = {};
  int32_t id = -1;
  SQVExportInfoPartList parts;
  SQVExportInfoSrc* next = nullptr;
  SQVExportInfoSrc* prev = nullptr;

  SQVExportInfoSrc() noexcept = default;

  // The defaults (the parts are not touched by Init).
  void Init() noexcept;
  // Deletes every part, then Init.
  void Reset() noexcept;

  // The core of every part that has one other than exactly "local" (repeats
  // kept). 1 at least one; 0 none; -1 out of memory.
  int32_t CollectCoreNames(CQVArrayT<SQVExportCoreName>* out) const noexcept;

  // Stores the files and displays of a finished export in the part of the
  // same tCalib, desc and core (null core: a part without core), made when
  // missing. tExport and basePath (with '/' added) come from the export.
  // 0 refused (no export, no files, empty desc, export type outside 1 to
  // 18, a desc, core or folder that does not fit); -1 memory (the part as it
  // was); 1 stored.
  int32_t PutPart(const SQVExportInfoOrigin* origin, const CQVArrayT<SQVExportFileDef>* files,
                  const CQVArrayT<SQVExportDisplayId>* displays, int32_t tCalib, const char16_t* desc,
                  const char* core) noexcept;
};
