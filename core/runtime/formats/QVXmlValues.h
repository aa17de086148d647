#pragma once
// Small value forms that recur in the core's XML files, and the source
// reference record that one of them fills.
//
//   <rROI left="" top="" right="" bottom=""/>      integer rectangle
//   <NAME width="" height=""/>                      integer size, named by the caller
//   left="" top="" right="" bottom=""               float rectangle, on a given element
//   tSource="" id="" idString=""                    source reference, on a given element
//
// Integers are written as signed decimal without leading zeros; numbers are
// read with the settings conversions of platform/text (a text that does not
// convert counts as missing). The reference to a block of bytes outside the
// XML text ("data") is written by QVWriteXmlBinaryBlock (QVXmlBinary.h).

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "platform/wintypes/WinTypes.h"
#include "platform/xml/Node.h"

// ---------------------------------------------------------------------------
// Source reference

// Kind of a source; the index into the kind texts "core" ... "undef".
enum EQVSourceKind : int32_t {
  kQVSourceCore = 0,
  kQVSourceGui = 1,
  kQVSourceNetwork = 2,
  kQVSourceProcess = 3,
  kQVSourceProjectDesign = 4,
  kQVSourceUndef = 5,
};

// Where a warp, blend or black-level data set, a task or a request comes
// from. A reference is valid (bValid 1) when it is complete for its kind:
//   core           id >= 0
//   gui, process   always
//   network        id >= 0 and idString not empty
//   projectdesign  idString not empty
//   undef, other   never
// Default (and reset) value: not valid, kind 5, empty text, id -1.
struct SQVSourceRef {
  int32_t bValid = 0;
  int32_t tSource = kQVSourceUndef;
  char idString[72] = {};  // UTF-8, up to 71 bytes
  int32_t id = -1;

  void Reset() noexcept { *this = SQVSourceRef{}; }

  // Stores the kind clamped to 0..5 (negative gives 0, above 5 gives 5), the
  // id (below -1 gives -1) and the identifier (null, empty or longer than 71
  // bytes leaves idString empty: a text is never cut), then sets bValid by
  // the table above from the kind as given (a kind outside 0..5 is never
  // valid) and the identifier as stored. Returns bValid.
  int32_t Set(int32_t kind, int32_t sourceId, const char* identifier) noexcept;
};
static_assert(sizeof(SQVSourceRef) == 84);
static_assert(offsetof(SQVSourceRef, tSource) == 4);
static_assert(offsetof(SQVSourceRef, idString) == 8);
static_assert(offsetof(SQVSourceRef, id) == 80);
static_assert(std::is_trivially_copyable_v<SQVSourceRef>);

// The source of a task or request carries the same fields and rule.
using SQVDataSource = SQVSourceRef;

// "core", "gui", "network", "process", "projectdesign", and "undef" for any
// other value.
const char* QVSourceKindText(int32_t kind) noexcept;
// The kind a text names, case ignored; 5 when it names none of 0..4.
int32_t QVSourceKindFromText(std::string_view text) noexcept;

// Resets the reference, then reads the attributes tSource (kind text, case
// ignored; missing or unknown gives 5), id (missing or not a 32-bit integer
// gives -1) and idString (a text of more than 259 bytes gives none) of
// element and stores them with SQVSourceRef::Set. Returns bValid: 0 also
// for a null element or reference.
int32_t QVReadXmlSourceRef(SQVSourceRef* ref, platform::xml::Node element);

// ---------------------------------------------------------------------------
// Integer rectangle and size

// Appends <rROI left top right bottom/> to parent; the new element, or null
// when parent cannot take a child or an attribute cannot be set (nothing is
// then left behind).
platform::xml::Node QVWriteXmlROI(platform::xml::Node parent, const platform::RECT& roi);
// 1 when parent has an rROI child: each field whose attribute converts is
// replaced, the others keep their values. 0 (roi unchanged) when parent or
// roi is null or there is no such child.
int QVReadXmlROI(platform::xml::Node parent, platform::RECT* roi);

// The same for a size element named by the caller, attributes width and
// height (cx and cy). An empty or invalid name gives null or 0.
platform::xml::Node QVWriteXmlSize(platform::xml::Node parent, std::string_view name,
                                   const platform::SIZE& size);
int QVReadXmlSize(platform::xml::Node parent, std::string_view name, platform::SIZE* size);

// ---------------------------------------------------------------------------
// Float rectangle

// Reads left, top, right, bottom of element into rect[0..3]: each text that
// converts to a double in the C number form is stored narrowed to float;
// a missing or unusable one (also a value beyond the float range) stores 0
// and counts in *missing. 1 done; 0 with *missing 0 and rect unchanged when
// element or rect is null. missing may be null.
int QVReadXmlRectF(platform::xml::Node element, float rect[4], int32_t* missing);

// The same for any record with float fields left, top, right and bottom.
template <typename Rect>
requires requires(Rect r) {
  { r.left } -> std::same_as<float&>;
  { r.top } -> std::same_as<float&>;
  { r.right } -> std::same_as<float&>;
  { r.bottom } -> std::same_as<float&>;
}
int QVReadXmlRectF(platform::xml::Node element, Rect* rect, int32_t* missing) {
  if (rect == nullptr) return QVReadXmlRectF(element, static_cast<float*>(nullptr), missing);
  float values[4] = {rect->left, rect->top, rect->right, rect->bottom};
  const int result = QVReadXmlRectF(element, values, missing);
  if (result == 1) {
    rect->left = values[0];
    rect->top = values[1];
    rect->right = values[2];
    rect->bottom = values[3];
  }
  return result;
}
