#include "core/records/params/QVDesktopDisplay.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "core/records/params/QVOutputDisplayDesc.h"
#include "platform/text/FixedText.h"
#include "platform/text/Format.h"

namespace pt = platform::text;

namespace {

// The seven numbers as eight upper-case hex digits each (two's complement).
std::string IdentText(const uint32_t values[7]) {
  return pt::Format("%08I32X%08I32X%08I32X%08I32X%08I32X%08I32X%08I32X", values[0], values[1], values[2],
                    values[3], values[4], values[5], values[6]);
}

template <size_t N>
void SetAscii(char16_t (&field)[N], const std::string& text) {
  if (text.size() >= N) {
    std::memset(field, 0, sizeof(field));
    return;
  }
  pt::CopyText(field, std::string_view(text));
}

bool WideEqual(const char16_t* a, const char16_t* b, size_t n) {
  const size_t len = pt::BoundedLength(a, n);
  return len == pt::BoundedLength(b, n) && std::memcmp(a, b, len * sizeof(char16_t)) == 0;
}

bool SameBlock(const SQVGridIdent& a, const SQVGridIdent& b) {
  const size_t len = pt::BoundedLength(a.strOSDispID, sizeof(a.strOSDispID));
  return a.gridDisplayID == b.gridDisplayID && len == pt::BoundedLength(b.strOSDispID, sizeof(b.strOSDispID)) &&
         std::memcmp(a.strOSDispID, b.strOSDispID, len) == 0 && a.tAPI == b.tAPI && a.rotateGrid == b.rotateGrid &&
         a.rotateDisplay == b.rotateDisplay && a.qRowConf == b.qRowConf && a.qColConf == b.qColConf &&
         a.dispW == b.dispW && a.dispH == b.dispH;
}

}  // namespace

int SQVGridIdent::Equal(const SQVGridIdent* a, const SQVGridIdent* b) noexcept {
  if (a == nullptr || b == nullptr) return 0;
  const size_t aLen = pt::BoundedLength(a->strOSDispID, sizeof(a->strOSDispID));
  const size_t bLen = pt::BoundedLength(b->strOSDispID, sizeof(b->strOSDispID));
  const bool sameGrid = a->gridDisplayID == b->gridDisplayID && a->gridDisplayID != 0xFFFFFFFFu;
  const bool sameOS = aLen != 0 && aLen == bLen && std::memcmp(a->strOSDispID, b->strOSDispID, aLen) == 0;
  if (!sameGrid && !sameOS) return 0;
  return a->tAPI == b->tAPI && a->rotateGrid == b->rotateGrid && a->rotateDisplay == b->rotateDisplay &&
                 a->qRowConf == b->qRowConf && a->qColConf == b->qColConf && a->dispW == b->dispW &&
                 a->dispH == b->dispH
             ? 1
             : 0;
}

uint32_t QVCoreAddressNumber(const char* core, size_t capacity) noexcept {
  if (core == nullptr) return 0;
  const size_t len = pt::BoundedLength(core, capacity);
  if (len == 0) return 0;
  uint32_t result = 0;
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    int64_t number = 0;
    if (at < len) {
      // A base-10 conversion as the C library does it: blanks, a sign, digits;
      // the next number starts one character after this one ended.
      size_t p = at;
      while (p < len && (core[p] == ' ' || (core[p] >= '\t' && core[p] <= '\r'))) ++p;
      bool negative = false;
      if (p < len && (core[p] == '+' || core[p] == '-')) {
        negative = core[p] == '-';
        ++p;
      }
      const size_t digits = p;
      while (p < len && core[p] >= '0' && core[p] <= '9') {
        if (number <= 255) number = number * 10 + (core[p] - '0');
        ++p;
      }
      if (p == digits) {
        // No number: nothing was converted, the reading goes on one further.
        number = 0;
        p = at;
      } else if (negative && number != 0) {
        return 0;
      }
      if (number > 255) return 0;
      at = p + 1;
    }
    result = (result << 8) | static_cast<uint32_t>(number);
  }
  return result;
}

int QVMakeDisplayIdentValues(uint32_t values[7], int32_t posX, int32_t posY, int32_t sizeX, int32_t sizeY,
                             uint32_t rows, uint32_t cols, const char* core) noexcept {
  if (values == nullptr || sizeX <= 0 || sizeY <= 0) return 0;
  values[0] = QVCoreAddressNumber(core, kQVDesktopCoreChars);
  values[1] = static_cast<uint32_t>(posX);
  values[2] = static_cast<uint32_t>(posY);
  values[3] = static_cast<uint32_t>(sizeX);
  values[4] = static_cast<uint32_t>(sizeY);
  values[5] = rows;
  values[6] = cols;
  return 1;
}

SQVDesktopDisplay* SQVDesktopDisplay::New() noexcept {
  auto* d = new (std::nothrow) SQVDesktopDisplay;
  if (d != nullptr) d->Init();
  return d;
}

void DeleteDesktopDisplay(SQVDesktopDisplay* display) noexcept {
  if (display == nullptr) return;
  display->Clear();
  delete display;
}

void SQVDesktopDisplay::Init() noexcept {
  Reset();
  qPlainSize = sizeof(SQVDesktopDisplayPlain);
  parts.Release();
  next = nullptr;
  previous = nullptr;
}

void SQVDesktopDisplay::Reset() noexcept { static_cast<SQVDesktopDisplayPlain&>(*this) = SQVDesktopDisplayPlain{}; }

void SQVDesktopDisplay::Clear() noexcept {
  parts.Release();
  Reset();
}

int SQVDesktopDisplay::MakeParts() noexcept {
  parts.count = 0;
  const uint64_t n = static_cast<uint64_t>(rows) * cols;
  if (n == 0 || n > kQVMaxDesktopDisplayParts) return 0;
  if (parts.capacity < n && parts.SetCapacity(n + 5, true) != 1) return 0;
  parts.count = n;
  uint32_t values[7] = {};
  const bool sized = QVMakeDisplayIdentValues(values, posX, posY, sizeX, sizeY, 0, 0, core) == 1;
  uint64_t k = 0;
  for (uint32_t i = 0; i < rows; ++i) {
    for (uint32_t j = 0; j < cols; ++j, ++k) {
      SQVDesktopDisplayPart& part = parts[k];
      part = SQVDesktopDisplayPart{};
      part.iRow = static_cast<int32_t>(i);
      part.iCol = static_cast<int32_t>(j);
      if (sized) {
        values[5] = i;
        values[6] = j;
        SetAscii(part.hwID, IdentText(values));
      }
    }
  }
  return 1;
}

void SQVDesktopDisplay::MakeIdent() noexcept {
  uint32_t values[7] = {};
  if (QVMakeDisplayIdentValues(values, posX, posY, sizeX, sizeY, rows, cols, core) != 1) return;
  SetAscii(strIdent, IdentText(values));
}

int SQVDesktopDisplay::SetNames(const char16_t* text) noexcept {
  if (text == nullptr || text[0] == 0) return 0;
  const std::u16string_view source(text, pt::Utf16Length(text));
  pt::CopyText(name, source);
  if (static_cast<uint64_t>(rows) * cols < 2) {
    if (parts.count != 0) pt::CopyText(parts[0].name, source);
    return 1;
  }
  uint64_t k = 0;
  for (uint32_t i = 0; i < rows && k < parts.count; ++i) {
    for (uint32_t j = 0; j < cols && k < parts.count; ++j, ++k) {
      const std::u16string partName = pt::FormatW(u"%s  [ %.1i,%.1i ]", text, static_cast<int>(i),
                                                  static_cast<int>(j));
      pt::CopyText(parts[k].name, std::u16string_view(partName));
    }
  }
  return 1;
}

SQVDesktopDisplayPart* SQVDesktopDisplay::PartAt(int32_t row, int32_t col) noexcept {
  for (SQVDesktopDisplayPart& p : parts) {
    if (p.iRow == row && p.iCol == col) return &p;
  }
  return nullptr;
}

const SQVDesktopDisplayPart* SQVDesktopDisplay::PartAt(int32_t row, int32_t col) const noexcept {
  return const_cast<SQVDesktopDisplay*>(this)->PartAt(row, col);
}

int SQVDesktopDisplay::Equal(const SQVDesktopDisplay* other) const noexcept {
  if (other == nullptr) return 0;
  const size_t coreLen = pt::BoundedLength(core, sizeof(core));
  if (coreLen != pt::BoundedLength(other->core, sizeof(other->core)) ||
      std::memcmp(core, other->core, coreLen) != 0) {
    return 0;
  }
  if (!WideEqual(name, other->name, kQVDesktopNameChars) ||
      !WideEqual(strIdent, other->strIdent, kQVDesktopIdChars)) {
    return 0;
  }
  if (posX != other->posX || posY != other->posY || sizeX != other->sizeX || sizeY != other->sizeY) return 0;
  // The driver's matching rule never finds two blocks without any display id
  // equal; a record must still equal its own copy, so identical blocks count
  // as equal too.
  if (SQVGridIdent::Equal(&gridIdent, &other->gridIdent) != 1 && !SameBlock(gridIdent, other->gridIdent)) return 0;
  if (rows != other->rows || cols != other->cols || rotation != other->rotation) return 0;
  if (parts.count != other->parts.count) return 0;
  for (const SQVDesktopDisplayPart& p : parts) {
    const SQVDesktopDisplayPart* q = other->PartAt(p.iRow, p.iCol);
    if (q == nullptr || !WideEqual(p.name, q->name, kQVDesktopNameChars) ||
        !WideEqual(p.hwID, q->hwID, kQVDesktopIdChars)) {
      return 0;
    }
  }
  return 1;
}

namespace {

// Offset and extent of tile `index` of `count` over `total` pixels from
// `start`: the first (total mod count) tiles are one pixel larger.
void Tile(int32_t start, int32_t total, uint32_t count, uint32_t index, int64_t* at, int64_t* extent) {
  const int64_t base = total / static_cast<int64_t>(count);
  const int64_t extra = total % static_cast<int64_t>(count);
  *extent = base + (index < extra ? 1 : 0);
  *at = start + base * index + std::min<int64_t>(index, extra);
}

}  // namespace

int SQVDesktopDisplay::FindPart(const SQVDisplayRect& rect, int32_t* row, int32_t* col) const noexcept {
  int32_t outRow = 0;
  int32_t outCol = 0;
  int result = 0;
  if (rows > 0 && cols > 0 && sizeX > 0 && sizeY > 0 && rect.width > 0 && rect.height > 0) {
    for (uint32_t j = 0; j < cols; ++j) {
      int64_t x = 0;
      int64_t w = 0;
      Tile(posX, sizeX, cols, j, &x, &w);
      if (x != rect.x) continue;
      if (w != rect.width) break;
      for (uint32_t i = 0; i < rows; ++i) {
        int64_t y = 0;
        int64_t h = 0;
        Tile(posY, sizeY, rows, i, &y, &h);
        if (y != rect.y) continue;
        if (h == rect.height) {
          outRow = static_cast<int32_t>(i);
          outCol = static_cast<int32_t>(j);
          result = 1;
        }
        break;
      }
      break;
    }
  }
  if (row != nullptr) *row = outRow;
  if (col != nullptr) *col = outCol;
  return result;
}

int SQVDesktopDisplay::GetRotationCode(uint32_t* code) const noexcept {
  if (rotation < 0) return 0;
  uint32_t c = 0;
  switch (rotation) {
    case 90: c = 1; break;
    case 180: c = 2; break;
    case 270: c = 3; break;
    default: c = 0; break;
  }
  if (code != nullptr) *code = c;
  return 1;
}

int SQVDesktopDisplay::ApplyPartToOutputDesc(SQVOutputDisplayDesc* desc, int32_t row, int32_t col) noexcept {
  if (desc == nullptr || parts.count == 0) return 0;
  SQVDesktopDisplayPart* part = PartAt(row, col);
  if (part == nullptr) return 0;
  std::memcpy(part->strDeviceID, desc->strDeviceID, sizeof(part->strDeviceID));
  part->strDeviceID[kQVDesktopIdChars - 1] = 0;
  int result = 0;
  if (part->name[0] != 0) {
    std::memcpy(desc->strDisplayName, part->name, sizeof(desc->strDisplayName));
    desc->strDisplayName[kQVDesktopNameChars - 1] = 0;
    result = 1;
  }
  uint32_t code = 0;
  if (GetRotationCode(&code) == 1) {
    desc->mode.dmDisplayOrientation = code;
    desc->mode.dmFields |= platform::DM_DISPLAYORIENTATION;
    result = 1;
  }
  return result;
}

int SQVDesktopDisplay::CopyFrom(const SQVDesktopDisplay& source) noexcept {
  if (&source == this) return 1;
  if (parts.CopyFrom(source.parts) != 1) return 0;
  static_cast<SQVDesktopDisplayPlain&>(*this) = static_cast<const SQVDesktopDisplayPlain&>(source);
  return 1;
}
