#pragma once
// A display of a core's desktop: where it lies in desktop pixels, which core
// it belongs to (empty: the local core), its name, its division into a grid
// of parts with hardware ids and names, its rotation, the identification the
// graphics driver reports for it, and a derived identity text. The plain
// part is also the display's binary form (1504 bytes), the part its part
// form (1304 bytes); see QVDesktopDisplayList.h.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "core/runtime/base/QVArray.h"

namespace platform::xml {
class Node;
}

struct SQVOutputDisplayDesc;

inline constexpr int32_t kQVDesktopCoreChars = 72;
inline constexpr int32_t kQVDesktopNameChars = 128;
inline constexpr int32_t kQVDesktopIdChars = 260;
inline constexpr int32_t kQVOSDispIdChars = 72;

// More parts than this make MakeParts fail as a memory failure would: a grid
// read from a file or received from another core cannot ask for terabytes.
inline constexpr uint64_t kQVMaxDesktopDisplayParts = 4096;

// tAPI values.
inline constexpr int32_t kQVGridApiUnspecific = 0;
inline constexpr int32_t kQVGridApiNv = 1;
inline constexpr int32_t kQVGridApiAti = 2;
inline constexpr int32_t kQVGridApiDwm = 3;
inline constexpr int32_t kQVGridApiUnknown = 4;

// Rotation 360 marks a value the driver interface did not set.
struct SQVGridIdent {
  uint32_t gridDisplayID = 0xFFFFFFFFu;
  char strOSDispID[kQVOSDispIdChars] = {};
  int32_t tAPI = kQVGridApiUnspecific;
  int32_t rotateGrid = 360;
  int32_t rotateDisplay = 360;
  uint32_t qRowConf = 0;
  uint32_t qColConf = 0;
  uint32_t dispW = 0;
  uint32_t dispH = 0;

  // 1 when both blocks name the same driver display (the same set grid
  // display id, or the same non-empty OS display id) with the same interface,
  // rotations and grid; 0 otherwise or when one is absent.
  static int Equal(const SQVGridIdent* a, const SQVGridIdent* b) noexcept;
};
static_assert(sizeof(SQVGridIdent) == 104);
static_assert(offsetof(SQVGridIdent, strOSDispID) == 4);
static_assert(offsetof(SQVGridIdent, tAPI) == 76);
static_assert(offsetof(SQVGridIdent, dispH) == 100);

struct SQVDesktopDisplayPart {
  int32_t iRow = -1;
  int32_t iCol = -1;
  char16_t name[kQVDesktopNameChars] = {};
  // Hardware id of the output that shows this part.
  char16_t hwID[kQVDesktopIdChars] = {};
  // Device id of the monitor shown by this part.
  char16_t strDeviceID[kQVDesktopIdChars] = {};
};
static_assert(sizeof(SQVDesktopDisplayPart) == 1304);
static_assert(offsetof(SQVDesktopDisplayPart, name) == 8);
static_assert(offsetof(SQVDesktopDisplayPart, hwID) == 264);
static_assert(offsetof(SQVDesktopDisplayPart, strDeviceID) == 784);
static_assert(std::is_trivially_copyable_v<SQVDesktopDisplayPart>);

struct SQVDesktopDisplayPlain {
  int32_t posX = 0;
  int32_t posY = 0;
  int32_t sizeX = 0;
  int32_t sizeY = 0;
  // Dotted IPv4 address of the owning core; empty for the local core.
  char core[kQVDesktopCoreChars] = {};
  char16_t name[kQVDesktopNameChars] = {};
  uint32_t rows = 0;
  uint32_t cols = 0;
  // Degrees 0, 90, 180, 270; -1 none.
  int32_t rotation = -1;
  char16_t strIdent[kQVDesktopIdChars] = {};
  SQVGridIdent gridIdent;
  // Device id of the monitor this display was matched to; not stored in XML.
  char16_t strDeviceID[kQVDesktopIdChars] = {};
  int32_t iReserved = 0;
};
static_assert(std::is_standard_layout_v<SQVDesktopDisplayPlain>);
static_assert(std::is_trivially_copyable_v<SQVDesktopDisplayPlain>);
static_assert(sizeof(SQVDesktopDisplayPlain) == 1504);
static_assert(offsetof(SQVDesktopDisplayPlain, sizeY) == 12);
static_assert(offsetof(SQVDesktopDisplayPlain, core) == 16);
static_assert(offsetof(SQVDesktopDisplayPlain, name) == 88);
static_assert(offsetof(SQVDesktopDisplayPlain, rows) == 344);
static_assert(offsetof(SQVDesktopDisplayPlain, cols) == 348);
static_assert(offsetof(SQVDesktopDisplayPlain, rotation) == 352);
static_assert(offsetof(SQVDesktopDisplayPlain, strIdent) == 356);
static_assert(offsetof(SQVDesktopDisplayPlain, gridIdent) == 876);
static_assert(offsetof(SQVDesktopDisplayPlain, gridIdent) + offsetof(SQVGridIdent, strOSDispID) == 880);
static_assert(offsetof(SQVDesktopDisplayPlain, gridIdent) + offsetof(SQVGridIdent, tAPI) == 952);
static_assert(offsetof(SQVDesktopDisplayPlain, gridIdent) + offsetof(SQVGridIdent, dispH) == 976);
static_assert(offsetof(SQVDesktopDisplayPlain, strDeviceID) == 980);
static_assert(offsetof(SQVDesktopDisplayPlain, iReserved) == 1500);

// A rectangle in desktop pixels.
struct SQVDisplayRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The seven numbers of a display's identity (core address number, posX,
// posY, sizeX, sizeY, rows, cols). 0 (values untouched) unless sizeX and
// sizeY are above 0; else 1.
int QVMakeDisplayIdentValues(uint32_t values[7], int32_t posX, int32_t posY, int32_t sizeX, int32_t sizeY,
                             uint32_t rows, uint32_t cols, const char* core) noexcept;

// The dotted core text as a 32-bit number, the first number the highest
// byte; 0 for an empty text or when a number is above 255 or negative.
uint32_t QVCoreAddressNumber(const char* core, size_t capacity) noexcept;

struct SQVDesktopDisplay : SQVDesktopDisplayPlain {
  uint64_t qPlainSize = sizeof(SQVDesktopDisplayPlain);
  CQVArrayT<SQVDesktopDisplayPart> parts;
  SQVDesktopDisplay* next = nullptr;
  SQVDesktopDisplay* previous = nullptr;

  SQVDesktopDisplay() noexcept = default;
  SQVDesktopDisplay(const SQVDesktopDisplay&) = delete;
  SQVDesktopDisplay& operator=(const SQVDesktopDisplay&) = delete;

  // A fresh record on the heap (Init done); null when memory is short.
  static SQVDesktopDisplay* New() noexcept;

  // Defaults, plain-part size set, parts empty, links cleared.
  void Init() noexcept;
  // Plain part back to its defaults; the parts stay.
  void Reset() noexcept;
  // Parts freed, then Reset.
  void Clear() noexcept;

  // rows x cols parts in row-major order, texts empty except the hardware
  // ids (when the display has a size). 1, or 0 (no parts) when the grid is
  // empty or too large or memory is short.
  int MakeParts() noexcept;
  // strIdent from the identity numbers; unchanged without a size.
  void MakeIdent() noexcept;
  // The display's name and its parts' names ("name  [ row,col ]" on a grid
  // of two or more). 0 (nothing changed) for a null or empty name.
  int SetNames(const char16_t* text) noexcept;
  // 1 when the two describe the same display with the same grid and part
  // names and hardware ids; the device ids are not compared. Grid blocks
  // match by SQVGridIdent::Equal or by being identical.
  int Equal(const SQVDesktopDisplay* other) const noexcept;
  // The part whose tile is exactly the rectangle: 1 with row and column, or
  // 0 with both 0.
  int FindPart(const SQVDisplayRect& rect, int32_t* row, int32_t* col) const noexcept;
  // The display orientation code of rotation (0 for 0 or an odd angle, 1 for
  // 90, 2 for 180, 3 for 270): 1, or 0 (code untouched) without a rotation.
  int GetRotationCode(uint32_t* code) const noexcept;
  // The part's device id from the description, its name and the display's
  // rotation into the description. 1 when a name or rotation was applied.
  int ApplyPartToOutputDesc(SQVOutputDisplayDesc* desc, int32_t row, int32_t col) noexcept;

  // The part at (row, col); null when there is none.
  SQVDesktopDisplayPart* PartAt(int32_t row, int32_t col) noexcept;
  const SQVDesktopDisplayPart* PartAt(int32_t row, int32_t col) const noexcept;

  // The plain part and the parts of the source; 0 (this record's parts
  // unchanged) when memory is short.
  int CopyFrom(const SQVDesktopDisplay& source) noexcept;

  // The DesktopDisplay element. Read: 1, 0 no node or no usable size
  // (record cleared), -1 the parts cannot be built (record cleared).
  // Write: 1, 0 no parent, -1 an element or attribute could not be made.
  int ReadXml(platform::xml::Node node) noexcept;
  int WriteXml(platform::xml::Node parent) const noexcept;
  // The same element as text, in the form of the surface definition file,
  // every attribute value escaped; ReadXml reads it back.
  void AppendText(std::string& out) const;
};

// Clear and free; null ignored.
void DeleteDesktopDisplay(SQVDesktopDisplay* display) noexcept;
