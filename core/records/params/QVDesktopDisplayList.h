#pragma once
// Lists of desktop displays (the GUI service's layout, the displays of a
// setup file or of remote cores), their binary form, the parameter record
// that wraps a list, and the small list of core names.
//
// Binary list (streams and memory blocks alike, little-endian):
//   int32 n, then per display its 1504-byte plain part, int32 m and m parts
//   of 1304 bytes. Texts are zero-terminated and zero-filled.
// The list comes from other cores: every count is checked against the bytes
// that are actually there before anything grows, and every received text is
// forced to end inside its field.

#include <cstdint>
#include <cstdio>

#include "core/records/params/QVDesktopDisplay.h"
#include "core/runtime/base/QVByteCursor.h"

struct SQVDesktopOutputEntry;
struct SQVDesktopDisplayParam;

inline constexpr uint64_t kQVDesktopDisplayWireSize = sizeof(SQVDesktopDisplayPlain);
inline constexpr uint64_t kQVDesktopPartWireSize = sizeof(SQVDesktopDisplayPart);

// A display of a project description, as AddFromProjectDisplay takes it.
struct SQVProjectDisplayDesc {
  char core[kQVDesktopCoreChars] = {};
  char16_t name[kQVDesktopNameChars] = {};
  int32_t posX = 0;
  int32_t posY = 0;
  int32_t sizeX = 0;
  int32_t sizeY = 0;
  int32_t rows = 0;
  int32_t cols = 0;
  int32_t rotation = -1;
  // Entries of the part descriptions handed in beside it.
  int32_t partCount = 0;
};

struct SQVProjectDisplayPartDesc {
  int32_t iRow = 0;
  int32_t iCol = 0;
  char16_t name[kQVDesktopNameChars] = {};
  char16_t hwID[kQVDesktopIdChars] = {};
};

struct SQVDesktopDisplayList {
  SQVDesktopDisplay* first = nullptr;
  SQVDesktopDisplay* last = nullptr;
  SQVDesktopDisplay* cursor = nullptr;
  int32_t count = 0;

  SQVDesktopDisplayList() noexcept = default;
  ~SQVDesktopDisplayList();
  SQVDesktopDisplayList(const SQVDesktopDisplayList&) = delete;
  SQVDesktopDisplayList& operator=(const SQVDesktopDisplayList&) = delete;

  // Links a display (from SQVDesktopDisplay::New) at the tail; the list owns it.
  void Append(SQVDesktopDisplay* display) noexcept;
  // The display at position i; null past the end.
  SQVDesktopDisplay* At(int32_t i) const noexcept;

  // This list becomes a copy of the source (null or empty: emptied). False
  // after a memory failure, with the list emptied.
  bool Assign(const SQVDesktopDisplayList* source) noexcept;
  // The source's displays merged in: a display with the same core and
  // rectangle, or the same non-empty device id, is updated, others are
  // appended. Without keep the list is emptied first. 1 changed, 0
  // unchanged, -1 memory failure (what was done stays).
  int Merge(int32_t* changed, const SQVDesktopDisplayList* source, bool keep) noexcept;
  // 1 appended, 0 no display, -1 memory failure.
  int AppendCopy(const SQVDesktopDisplay* display) noexcept;
  // A local display from an entry of the desktop-layout control data. 1
  // added, 0 present already or unusable, -1 memory failure.
  int AddFromOutputEntry(const SQVDesktopOutputEntry* entry) noexcept;
  // A display from a project description and its parts (may be null). 1
  // added (*added the new display), 0 present already or unusable, -1
  // memory failure.
  int AddFromProjectDisplay(SQVDesktopDisplay** added, const SQVProjectDisplayDesc* desc,
                            const SQVProjectDisplayPartDesc* partDescs) noexcept;
  // The displays of one core (null or empty text: the local ones) into
  // target. 1 (error 0) copied, 0 (kQVErrEmptyList) none, -1
  // (kQVErrCreateDynamicList) memory failure.
  static int CopyForCore(const SQVDesktopDisplayParam* source, SQVDesktopDisplayList* target, const char* core,
                         int32_t* error) noexcept;
  // The display and part whose tile is exactly the rectangle, among the
  // displays of the core (empty text: local ones); the index counts every
  // display passed. 1 found; 0 with index -1 and part (0, 0).
  int FindPartByRect(int32_t* index, int32_t* row, int32_t* col, const char* core,
                     const SQVDisplayRect& rect) const noexcept;

  // 1 read, 0 no stream, -1 short stream or memory failure (list emptied).
  int ReadStream(std::FILE* file) noexcept;
  // 1 read (cursor after the list), 0 unusable cursor or nothing left, -1
  // block too short, a negative part count or memory failure (list emptied, cursor
  // unchanged).
  int ReadBlock(CQVByteReader& reader) noexcept;
  // 1 written (cursor after the list), 0 unusable cursor or no room at all,
  // -1 the block is too small (cursor unchanged).
  int WriteBlock(CQVByteWriter& writer) const noexcept;
  // Bytes WriteBlock needs.
  uint64_t BlockSize() const noexcept;
};

// Deletes every display and zeroes the list head.
void FreeDesktopDisplayList(SQVDesktopDisplayList* list) noexcept;

// The list as setup files keep it (element DesktopDisplayParam).
struct SQVDesktopDisplayParam {
  uint64_t qHead = 0;
  SQVDesktopDisplayList list;

  void Release() noexcept { FreeDesktopDisplayList(&list); }
  // Every DesktopDisplay child read into the list; children without a
  // usable size are skipped. 1, 0 no node, -1 failure (list emptied).
  int ReadXml(platform::xml::Node node) noexcept;
};

inline constexpr int32_t kQVNameListChars = 72;

struct SQVNameNode {
  char name[kQVNameListChars] = {};
  int32_t iNameSize = kQVNameListChars;
  SQVNameNode* next = nullptr;
  SQVNameNode* previous = nullptr;
};

// A list of core names.
struct SQVNameList {
  SQVNameNode* first = nullptr;
  SQVNameNode* last = nullptr;
  SQVNameNode* cursor = nullptr;
  int32_t count = 0;

  SQVNameList() noexcept = default;
  ~SQVNameList() { Clear(); }
  SQVNameList(const SQVNameList&) = delete;
  SQVNameList& operator=(const SQVNameList&) = delete;

  // 1 appended, 0 null name or one that does not fit, -1 memory failure.
  int Append(const char* name) noexcept;
  // 1 and the node holding exactly this name; 0 and null otherwise.
  int Find(SQVNameNode** node, const char* name) const noexcept;
  // A copy of the source (null: emptied); false after a memory failure,
  // with the list emptied.
  bool Assign(const SQVNameList* source) noexcept;
  // Every node zeroed and freed, the head zeroed; 0.
  int Clear() noexcept;
};

struct SQVNameListParam {
  uint64_t qHead = 0;
  SQVNameList list;

  void Release() noexcept { list.Clear(); }
};
