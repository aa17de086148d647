#pragma once
// The file list of an export: which files an export produced or is about to
// hand on, with a state per file, and its form as control data of type 10
// for the front ends (a 48-byte header in the init buffer, one 976-byte entry
// per file in the work buffer). The control-data layouts cross the library
// boundary and are fixed; the list itself is the export's own record.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVArray.h"
#include "core/runtime/formats/QVFileHelpers.h"

struct SQVUMA_GUICtrlData;

// What a list carries to the front end.
enum EQVExportFileListKind : int32_t {
  kQVExportFileListFull = 0,    // whole entries
  kQVExportFileListStates = 1,  // only the state of each entry
  kQVExportFileListHeader = 2,  // the header alone
};

// One file of the list.
struct SQVExportFileListEntry {
  int32_t category;  // file category and type of the extension classes
  int32_t type;
  int32_t state;  // the file's state; the only field a state update carries
  char path[kQVMaxPath];
  uint8_t blocks[5][32];
  int32_t values[4];
};
static_assert(std::is_trivially_copyable_v<SQVExportFileListEntry>);

struct SQVExportFileList {
  int32_t kind = kQVExportFileListFull;
  // Bit 0 of the first word and bits 0 to 4 of the second go to the front end.
  uint32_t flags = 0;
  uint32_t options = 0;
  int32_t values[2] = {0, 0};
  CQVArrayT<SQVExportFileListEntry> entries;
};

// ---------------------------------------------------------------------------
// Control data of type 10

struct SQVExportFileListCtrlHeader {
  int32_t kind;
  int32_t count;
  int32_t flag;        // bit 0 of the list's first flag word, 0 or 1
  int32_t options[5];  // bits 0, 1, 2, 4 and 3 of its second flag word, 0 or 1 each
  int32_t zero;
  int32_t kept;  // the converter leaves it as it is
  int32_t values[2];
};
static_assert(sizeof(SQVExportFileListCtrlHeader) == 48);
static_assert(offsetof(SQVExportFileListCtrlHeader, options) == 12);
static_assert(offsetof(SQVExportFileListCtrlHeader, zero) == 32);
static_assert(offsetof(SQVExportFileListCtrlHeader, kept) == 36);
static_assert(offsetof(SQVExportFileListCtrlHeader, values) == 40);

struct SQVExportFileListCtrlEntry {
  int32_t category;
  int32_t type;
  int32_t state;
  int32_t index;  // position in the list
  int32_t none;   // -1
  char16_t path[kQVMaxPath];
  char16_t stem[128];  // file name without extension; empty without one
  uint8_t blocks[5][32];
  int32_t values[4];
  int32_t spare;  // zero
};
static_assert(sizeof(SQVExportFileListCtrlEntry) == 976);
static_assert(offsetof(SQVExportFileListCtrlEntry, path) == 20);
static_assert(offsetof(SQVExportFileListCtrlEntry, stem) == 540);
static_assert(offsetof(SQVExportFileListCtrlEntry, blocks) == 796);
static_assert(offsetof(SQVExportFileListCtrlEntry, values) == 956);
static_assert(std::is_trivially_copyable_v<SQVExportFileListCtrlEntry>);

// Fills a record of type 10 from the list. The header gets the kind, the
// entry count, the flag bits, 0, then leaves its tenth value alone and takes
// the list's two values. The work buffer is made count x 976 bytes (a larger
// one is reused; a new one starts zeroed). Kind 0 writes whole entries (the
// path and the name without extension as UTF-16, each cut to fit with its
// terminator), kind 1 only each entry's state, kind 2 no entry.
// 1 filled; 0 for a missing list or record, a record without a 48-byte init
// buffer or of another type, or another kind (the record is then untouched);
// -1 when the work buffer cannot be had (the record is then untouched too).
// Entry counts whose work buffer would reach 2^31 bytes cannot be had.
int QVExportFileListToCtrlData(const SQVExportFileList* list, SQVUMA_GUICtrlData* record) noexcept;
