#include "core/records/params/QVLogicalDisplay.h"

#include <uuid/uuid.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVDisplayContent.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "platform/text/FixedText.h"

namespace pt = platform::text;

namespace {

void SetError(int32_t* error, int32_t code) noexcept {
  if (error != nullptr) *error = code;
}

// Decimal as the information lines write it: optional blanks and sign, then
// digits; anything else (or a value outside 32 bits) reads as 0.
int32_t DecimalOf(std::string_view field) noexcept {
  while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  int32_t value = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  (void)end;
  return ec == std::errc{} ? value : 0;
}

// A handle in hexadecimal, "0x" allowed; one that does not fit 64 bits or
// is not a number reads as 0.
uint64_t HexOf(std::string_view field) noexcept {
  while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
  if (field.size() >= 2 && field[0] == '0' && (field[1] == 'x' || field[1] == 'X')) field.remove_prefix(2);
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
  (void)end;
  return ec == std::errc{} ? value : 0;
}

bool InsideGrid(const SQVLogicalDisplayMember& m, int32_t rows, int32_t cols) noexcept {
  return m.iRow < rows && m.iCol < cols;
}

// x * numerator / denominator as the cut computes it: the integer product
// divided in double precision, truncated toward zero.
int32_t Scaled(int32_t value, int32_t numerator, int32_t denominator) noexcept {
  const int64_t product = static_cast<int64_t>(value) * numerator;
  return static_cast<int32_t>(static_cast<double>(product) / static_cast<double>(denominator));
}

}  // namespace

// ---------------------------------------------------------------------------
// Member

int32_t SQVLogicalDisplayMember::IsValid() const noexcept {
  return iRow >= 0 && iCol >= 0 && (core[0] != '\0' || hwID[0] != u'\0') && sizeX > 0 && sizeY > 0 ? 1 : 0;
}

int32_t SQVLogicalDisplayMember::Equals(const SQVLogicalDisplayMember* other) const noexcept {
  if (other == nullptr) return 0;
  if (hwID[0] != u'\0' && pt::TextOf(hwID) == pt::TextOf(other->hwID)) return 1;
  return posX == other->posX && posY == other->posY && sizeX == other->sizeX && sizeY == other->sizeY &&
                 pt::TextOf(core) == pt::TextOf(other->core)
             ? 1
             : 0;
}

int32_t SQVLogicalDisplayMember::ParseInfoLine(const char* line, size_t length, const char* coreName) noexcept {
  Init();
  if (line == nullptr || length == 0 || coreName == nullptr || coreName[0] == '\0') return 0;
  // The line ends at its length or at a NUL, whichever comes first.
  std::string_view rest(line, std::find(line, line + length, '\0') - line);
  if (rest.empty()) return 0;

  constexpr size_t kFieldMax = kQVLogicalInfoChars - 1;
  int32_t fields = 0;
  bool invalid = false;
  while (fields <= 10 && !rest.empty() && !invalid) {
    std::string_view value;
    if (rest.front() == '"') {
      const size_t close = rest.find('"', 1);
      if (close == std::string_view::npos) break;
      value = rest.substr(1, close - 1);
      const size_t comma = rest.find(',', close + 1);
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    } else {
      const size_t comma = rest.find(',');
      value = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    value = value.substr(0, kFieldMax);
    switch (fields) {
      case 3:
        sizeX = DecimalOf(value);
        invalid = sizeX < 1;
        break;
      case 4:
        sizeY = DecimalOf(value);
        invalid = sizeY < 1;
        break;
      case 5:
        posX = DecimalOf(value);
        break;
      case 6:
        posY = DecimalOf(value);
        break;
      case 8:
        hDisplay = HexOf(value);
        break;
      case 9:
        qRotation = std::max(DecimalOf(value), 0) / 90;
        fState |= kQVMemberRotationGiven;
        break;
      case 10:
        pt::CopyText(strInfo, value);
        fState |= kQVMemberInfoGiven;
        break;
      default:
        break;
    }
    ++fields;
  }
  if (!invalid && fields >= 8) {
    iRow = 0;
    iCol = 0;
    // A core name that does not fit would name another core: the field
    // stays empty and the line is invalid.
    if (pt::CopyText(core, std::string_view(coreName)).truncated) std::memset(core, 0, sizeof core);
    if (IsValid() == 1) return 1;
  }
  Init();
  return -1;
}

// ---------------------------------------------------------------------------
// Topology

void SQVDisplayTopology::Reset() noexcept {
  cellMap.Clear();
  colW.Clear();
  rowH.Clear();
  rowY.Clear();
  colX.Clear();
  static_cast<SQVDisplayTopologyPlain&>(*this) = SQVDisplayTopologyPlain{};
}

void SQVDisplayTopology::Release() noexcept {
  cellMap.Release();
  colW.Release();
  rowH.Release();
  rowY.Release();
  colX.Release();
  static_cast<SQVDisplayTopologyPlain&>(*this) = SQVDisplayTopologyPlain{};
}

int32_t SQVDisplayTopology::CopyFrom(const SQVDisplayTopology& source) noexcept {
  if (&source == this) return 1;
  if (cellMap.CopyFrom(source.cellMap) != 1 || colW.CopyFrom(source.colW) != 1 || rowH.CopyFrom(source.rowH) != 1 ||
      rowY.CopyFrom(source.rowY) != 1 || colX.CopyFrom(source.colX) != 1) {
    Reset();
    return 0;
  }
  static_cast<SQVDisplayTopologyPlain&>(*this) = static_cast<const SQVDisplayTopologyPlain&>(source);
  return 1;
}

// ---------------------------------------------------------------------------
// Logical display

void SQVLogicalDisplay::Init() noexcept {
  members.Release();
  topology.Release();
  static_cast<SQVLogicalDisplayPlain&>(*this) = SQVLogicalDisplayPlain{};
  qPlainSize = sizeof(SQVLogicalDisplayPlain);
  topology.qPlainSize = sizeof(SQVDisplayTopologyPlain);
  next = nullptr;
  previous = nullptr;
}

void SQVLogicalDisplay::Reset() noexcept {
  members.Release();
  topology.Reset();
  static_cast<SQVLogicalDisplayPlain&>(*this) = SQVLogicalDisplayPlain{};
}

void SQVLogicalDisplay::Release() noexcept {
  Reset();
  topology.Release();
}

void SQVLogicalDisplay::Delete(SQVLogicalDisplay* display) noexcept {
  if (display == nullptr) return;
  display->Release();
  delete display;
}

int32_t SQVLogicalDisplay::IsValid() const noexcept {
  return name[0] != '\0' && idString[0] != u'\0' && rows > 0 && cols > 0 && members.count > 0 ? 1 : 0;
}

int32_t SQVLogicalDisplay::IsComplete() const noexcept { return bAvailable != 0 && IsValid() == 1 ? 1 : 0; }

int32_t SQVLogicalDisplay::CopyFrom(const SQVLogicalDisplay& source) noexcept {
  if (&source == this) return 1;
  if (members.CopyFrom(source.members) != 1 || topology.CopyFrom(source.topology) != 1) {
    Reset();
    return 0;
  }
  static_cast<SQVLogicalDisplayPlain&>(*this) = static_cast<const SQVLogicalDisplayPlain&>(source);
  return 1;
}

int32_t SQVLogicalDisplay::CopyFromOrClear(const SQVLogicalDisplay* source) noexcept {
  if (source == nullptr) {
    Reset();
    return 1;
  }
  return CopyFrom(*source);
}

int32_t SQVLogicalDisplay::BuildTopology(int32_t* error) noexcept {
  if (name[0] == '\0' || idString[0] == u'\0' || rows <= 0 || cols <= 0 || members.count == 0) {
    SetError(error, kQVErrEntityWrongState);
    return 0;
  }
  fState &= ~kQVLogicalTopologyBuilt;
  topology.Reset();
  auto fail = [&](int32_t code) {
    topology.Reset();
    SetError(error, code);
    return 0;
  };

  const int64_t cells = static_cast<int64_t>(rows) * cols;
  if (cells > kQVMaxLogicalDisplayCells || topology.cellMap.SetCount(static_cast<uint64_t>(cells)) != 1 ||
      topology.rowH.SetCount(rows) != 1 || topology.colW.SetCount(cols) != 1 || topology.rowY.SetCount(rows) != 1 ||
      topology.colX.SetCount(cols) != 1) {
    return fail(kQVErrCreateDynamicList);
  }
  std::fill(topology.cellMap.begin(), topology.cellMap.end(), -1);
  std::fill(topology.colW.begin(), topology.colW.end(), 0);
  std::fill(topology.rowH.begin(), topology.rowH.end(), 0);

  for (uint64_t i = 0; i < members.count; ++i) {
    const SQVLogicalDisplayMember& m = members[i];
    if (m.IsValid() != 1 || !InsideGrid(m, rows, cols)) continue;
    const bool remote = (m.fState & kQVMemberRemoteDesc) != 0;
    const int32_t width = remote ? m.remoteDesc.width : m.sizeX;
    const int32_t height = remote ? m.remoteDesc.height : m.sizeY;
    if (width <= 0 || height <= 0) continue;
    int32_t& cell = topology.cellMap[static_cast<uint64_t>(m.iCol) + static_cast<uint64_t>(cols) * m.iRow];
    if (cell != -1) return fail(kQVErrInitObject);
    topology.rowH[m.iRow] = std::max(topology.rowH[m.iRow], height);
    topology.colW[m.iCol] = std::max(topology.colW[m.iCol], width);
    cell = static_cast<int32_t>(i);
  }

  // Sums in 64 bits: a surface wider than 32 bits is as unusable as an
  // empty one.
  int64_t totalW = 0;
  int64_t totalH = 0;
  for (int32_t c = 0; c < cols; ++c) {
    topology.colX[c] = static_cast<int32_t>(totalW);
    totalW += topology.colW[c];
    if (totalW > INT32_MAX) return fail(kQVErrInitObject);
  }
  for (int32_t r = 0; r < rows; ++r) {
    topology.rowY[r] = static_cast<int32_t>(totalH);
    totalH += topology.rowH[r];
    if (totalH > INT32_MAX) return fail(kQVErrInitObject);
  }
  if (totalW < 1 || totalH < 1) return fail(kQVErrInitObject);

  topology.totalW = static_cast<int32_t>(totalW);
  topology.totalH = static_cast<int32_t>(totalH);
  topology.rows = rows;
  topology.cols = cols;
  topology.bFilled = 1;
  fState |= kQVLogicalTopologyBuilt;
  SetError(error, kQVErrNone);
  return 1;
}

int32_t SQVLogicalDisplay::GetCoreNames(CQVArrayT<SQVCoreName>& names) const noexcept {
  names.Clear();
  if (members.count == 0) return 0;
  if (names.capacity < members.count + 5 && names.SetCapacity(members.count + 5, false) != 1) return 0;
  for (const SQVLogicalDisplayMember& m : members) {
    if (m.IsValid() != 1) continue;
    const std::string_view core = pt::TextOf(m.core);
    const bool known = std::any_of(names.begin(), names.end(),
                                   [&](const SQVCoreName& n) { return pt::TextOf(n.name) == core; });
    if (known) continue;
    SQVCoreName* slot = names.Append();
    if (slot == nullptr) return 0;
    *slot = SQVCoreName{};
    pt::CopyText(slot->name, core);
  }
  return names.count > 0 ? 1 : 0;
}

int32_t SQVLogicalDisplay::FindMemberByDesc(int32_t* index, const char* core, int32_t displayNo,
                                            int32_t secondKey) const noexcept {
  if (index != nullptr) *index = -1;
  if (members.count == 0 || core == nullptr || core[0] == '\0' || displayNo < 0) return 0;
  const std::string_view wanted(core, pt::BoundedLength(core, kQVDesktopCoreChars));
  for (uint64_t i = 0; i < members.count; ++i) {
    const SQVLogicalDisplayMember& m = members[i];
    if ((m.fState & kQVMemberRemoteDesc) == 0) continue;
    if (m.remoteDesc.iDisplayNo != displayNo || m.remoteDesc.iSecondKey != secondKey) continue;
    if (pt::TextOf(m.remoteDesc.core) != wanted) continue;
    if (index != nullptr) *index = static_cast<int32_t>(i);
    return 1;
  }
  return 0;
}

namespace {

// A one-frame image around a frame that belongs to someone else: the frame
// is lent, never freed here.
class LentFrameImage {
 public:
  ~LentFrameImage() {
    // The slot goes before the buffer frees its frames.
    image_.frames.count = 0;
  }
  // 1; 0 when the frame list cannot be had. A missing, unusable or short
  // frame gives an image without frames (nothing to copy from it).
  int Wrap(const SQVImgFormat* format, const SQVImgFrame* frame) noexcept {
    if (format != nullptr) image_.fmt = *format;
    image_.fmt.tDesired = 1;
    if (format == nullptr || format->IsValid() != 1 || frame == nullptr || frame->pData == nullptr ||
        format->BytPerBm <= 0 || frame->qBytes < static_cast<uint32_t>(format->BytPerBm)) {
      return 1;
    }
    SQVImgFrame** slot = image_.frames.Append();
    if (slot == nullptr) return 0;
    *slot = const_cast<SQVImgFrame*>(frame);
    return 1;
  }
  SQVImgBuffer& Image() noexcept { return image_; }

 private:
  SQVImgBuffer image_;
};

}  // namespace

int32_t SQVLogicalDisplay::ExtractMemberContent(SQVDisplayContent* target, const SQVDisplayContent* source,
                                                const SQVRemoteDisplayDesc* key, int32_t* error) const noexcept {
  if (target == nullptr || source == nullptr || key == nullptr || (fState & kQVLogicalTopologyBuilt) == 0) {
    SetError(error, kQVErrParamMissing);
    return 0;
  }
  int32_t index = -1;
  if (FindMemberByDesc(&index, key->core, key->iDisplayNo, key->iSecondKey) != 1) {
    SetError(error, kQVErrObjectNotFound);
    return 0;
  }
  const SQVLogicalDisplayMember& member = members[static_cast<uint64_t>(index)];
  // A member outside the grid the topology was built for has no part to
  // cut (its cell would lie outside the topology's arrays).
  if (member.iRow < 0 || member.iCol < 0 || static_cast<uint64_t>(member.iRow) >= topology.rowY.count ||
      static_cast<uint64_t>(member.iCol) >= topology.colX.count) {
    SetError(error, kQVErrObjectNotFound);
    return 0;
  }
  if (target == source) {
    // Cutting a content into itself would free the image being cut.
    SetError(error, kQVErrParamMissing);
    return 0;
  }

  static_cast<SQVDisplayContentPlain&>(*target) = static_cast<const SQVDisplayContentPlain&>(*source);
  target->pExtFormat = nullptr;
  target->pExtFrame = nullptr;

  auto fail = [&](int32_t code) {
    target->Reset();
    SetError(error, code);
    return 0;
  };

  LentFrameImage lent;
  const SQVImgBuffer* image = nullptr;
  bool cut = false;
  if ((source->fState & kQVContentPresent) != 0) {
    if (source->tKind == kQVContentOwnImage || source->tKind == kQVContentOwnImageAlt) {
      image = &source->image;
    } else if (source->tKind == kQVContentExternalFrame) {
      if (lent.Wrap(source->pExtFormat, source->pExtFrame) != 1) {
        SetError(error, kQVErrCreateImage);
        return 0;
      }
      // Without a usable frame there is nothing to show: the image stays
      // empty rather than a format without pixels.
      if (lent.Image().frames.count != 0) image = &lent.Image();
      target->tKind = kQVContentOwnImage;
    }
    cut = (fState & kQVLogicalContentStateTaken) != 0 && (fContentStateEx & kQVLogicalCutContent) != 0;
  } else if ((source->fState & kQVContentCorrections) != 0 && (source->fParts & kQVContentPartImageAgain) != 0) {
    image = &source->image;
    cut = true;
  }

  if (image == nullptr) {
    target->image.Reset();
  } else if (cut) {
    int32_t x = topology.colX[static_cast<uint64_t>(member.iCol)];
    int32_t y = topology.rowY[static_cast<uint64_t>(member.iRow)];
    int32_t width = member.remoteDesc.width;
    int32_t height = member.remoteDesc.height;
    const int32_t imageW = image->fmt.Width;
    const int32_t imageH = image->fmt.Height;
    if (imageW != topology.totalW || imageH != topology.totalH) {
      x = Scaled(x, imageW, topology.totalW);
      width = Scaled(width, imageW, topology.totalW);
      y = Scaled(y, imageH, topology.totalH);
      height = Scaled(height, imageH, topology.totalH);
    }
    int32_t copyError = 0;
    // The cut is read from the source while the target is rebuilt: the
    // image cannot be the target's own (checked above).
    if (const_cast<SQVImgBuffer*>(image)->CopyRect(&target->image, x, y, width, height, &copyError) < 0) {
      return fail(kQVErrCreateImage);
    }
    // Nothing left after clipping, or no usable frame: the target's image
    // stays empty and the rest is still extracted.
  } else if (target->image.CopyFrom(*image) != 1) {
    return fail(kQVErrCreateImage);
  }

  if ((source->fState & kQVContentCorrections) != 0) {
    if ((source->fParts & kQVContentPartGrid) != 0 && target->warpGrid.CopyFrom(source->warpGrid) != 1) {
      return fail(kQVErrGetData);
    }
    if ((source->fParts & kQVContentPartMask) != 0 && target->mask.CopyFrom(source->mask) != 1) {
      return fail(kQVErrGetData);
    }
  }
  SetError(error, kQVErrNone);
  return 1;
}

// ---------------------------------------------------------------------------
// List

bool SQVLogicalDisplayList::Assign(const SQVLogicalDisplayList& source) noexcept {
  if (&source == this) return true;
  SQVLogicalDisplay* target = first;
  SQVLogicalDisplay* lastUsed = nullptr;
  for (const SQVLogicalDisplay* from = source.first; from != nullptr; from = from->next) {
    if (target == nullptr) {
      SQVLogicalDisplay* fresh = new (std::nothrow) SQVLogicalDisplay;
      if (fresh == nullptr || fresh->CopyFrom(*from) != 1) {
        delete fresh;
        Clear();
        return false;
      }
      PushBack(fresh);
      lastUsed = fresh;
      continue;
    }
    if (target->CopyFrom(*from) != 1) {
      Clear();
      return false;
    }
    lastUsed = target;
    target = target->next;
  }
  // Surplus records from the first unused one to the tail.
  while (last != nullptr && last != lastUsed) Remove(last);
  cursor = first;
  return true;
}

namespace {

bool IsSingle(const SQVLogicalDisplay& d) noexcept {
  return d.name[0] != '\0' && d.idString[0] != u'\0' && static_cast<int64_t>(d.rows) * d.cols == 1 &&
         d.members.count == 1;
}

}  // namespace

int32_t SQVLogicalDisplayList::FindSingleByRect(SQVLogicalDisplay** found, const SQVDisplayRect& rect,
                                                const char* core) const noexcept {
  if (found != nullptr) *found = nullptr;
  if (rect.width <= 0 || rect.height <= 0 || core == nullptr || core[0] == '\0') return 0;
  const std::string_view wanted(core, pt::BoundedLength(core, kQVDesktopCoreChars));
  for (SQVLogicalDisplay* d = first; d != nullptr; d = d->next) {
    if (!IsSingle(*d)) continue;
    const SQVLogicalDisplayMember& m = d->members[0];
    if (m.posX == rect.x && m.posY == rect.y && m.sizeX == rect.width && m.sizeY == rect.height &&
        pt::TextOf(m.core) == wanted) {
      if (found != nullptr) *found = d;
      return 1;
    }
  }
  return 0;
}

int32_t SQVLogicalDisplayList::FindSingleByHwID(SQVLogicalDisplay** found, const char16_t* hwID) const noexcept {
  if (found != nullptr) *found = nullptr;
  if (hwID == nullptr || hwID[0] == u'\0') return 0;
  const std::u16string_view wanted(hwID, pt::BoundedLength(hwID, kQVLogicalIdChars));
  for (SQVLogicalDisplay* d = first; d != nullptr; d = d->next) {
    if (IsSingle(*d) && pt::TextOf(d->members[0].hwID) == wanted) {
      if (found != nullptr) *found = d;
      return 1;
    }
  }
  return 0;
}

int32_t QVMakeLogicalDisplayId(char16_t (&idString)[kQVLogicalIdChars]) noexcept {
  uuid_t guid;
  uuid_generate_random(guid);
  char text[37] = {};
  uuid_unparse_upper(guid, text);
  std::string id = "ABSDEVICE\\DISPLAY\\{";
  id.append(text, 36);
  id += "}\\0000";
  return pt::CopyText(idString, std::string_view(id)).truncated ? 0 : 1;
}

int32_t SQVLogicalDisplayList::SyncFromLayout(const SQVUMA_GUICtrlData* data) noexcept {
  if (data == nullptr || data->type != kQVGUICtrlDisplayLayout || data->initBuffer == nullptr ||
      data->workBuffer == nullptr || data->initSize < sizeof(SQVDisplayLayoutDesc)) {
    return 0;
  }
  SQVDisplayLayoutDesc layout;
  std::memcpy(&layout, data->initBuffer, sizeof layout);
  if (layout.width <= 0 || layout.height <= 0 || layout.rows == 0 || layout.cols == 0 || layout.entryCount == 0) {
    return 0;
  }
  // The entries must lie inside the work buffer.
  if (layout.entryCount < 0 ||
      static_cast<uint64_t>(layout.entryCount) > data->workSize / sizeof(SQVDisplayLayoutEntry)) {
    return 0;
  }

  const int32_t baseH = layout.rows < 2 ? layout.height : layout.height / layout.rows;
  const int32_t remH = layout.rows < 2 ? 0 : layout.height % layout.rows;
  const int32_t baseW = layout.cols < 2 ? layout.width : layout.width / layout.cols;
  const int32_t remW = layout.cols < 2 ? 0 : layout.width % layout.cols;
  const std::string_view core = pt::TextOf(layout.core);
  const bool local = core.empty();

  for (int32_t i = 0; i < layout.entryCount; ++i) {
    SQVDisplayLayoutEntry entry;
    std::memcpy(&entry, data->workBuffer + static_cast<uint64_t>(i) * sizeof entry, sizeof entry);
    const int64_t r = entry.iRow;
    const int64_t c = entry.iCol;
    const int64_t x = layout.x + c * baseW + std::min<int64_t>(c, remW);
    const int64_t y = layout.y + r * baseH + std::min<int64_t>(r, remH);
    // A cell index far outside the area would overflow the desktop's
    // coordinates: such an entry fails like one that cannot be stored.
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return -1;
    SQVDisplayRect rect;
    rect.x = static_cast<int32_t>(x);
    rect.y = static_cast<int32_t>(y);
    rect.width = c < remW ? baseW + 1 : baseW;
    rect.height = r < remH ? baseH + 1 : baseH;
    char name[kQVLogicalNameChars] = {};
    if (pt::CopyText(name, pt::TextOf(entry.name)).truncated) return -1;

    SQVLogicalDisplay* found = nullptr;
    if (local) {
      FindSingleByHwID(&found, entry.hwID);
    } else {
      FindSingleByRect(&found, rect, layout.core);
    }

    if (found != nullptr) {
      SQVLogicalDisplayMember& m = found->members[0];
      bool changed = false;
      found->bAvailable = 1;
      if (pt::TextOf(found->name) != pt::TextOf(name)) {
        std::memcpy(found->name, name, sizeof name);
        changed = true;
      }
      if (local) {
        if (m.posX != rect.x || m.posY != rect.y || m.sizeX != rect.width || m.sizeY != rect.height) {
          m.posX = rect.x;
          m.posY = rect.y;
          m.sizeX = rect.width;
          m.sizeY = rect.height;
          changed = true;
        }
        if (m.core[0] != '\0') {
          std::memset(m.core, 0, sizeof m.core);
          changed = true;
        }
      } else if (pt::TextOf(m.hwID) != pt::TextOf(entry.hwID)) {
        pt::CopyText(m.hwID, pt::TextOf(entry.hwID));
        changed = true;
      }
      if (changed) found->prevAvailable = -1;
      continue;
    }

    if (name[0] == '\0' || rect.width <= 0 || rect.height <= 0 || (local && entry.hwID[0] == u'\0')) return -1;
    SQVLogicalDisplay* fresh = new (std::nothrow) SQVLogicalDisplay;
    if (fresh == nullptr) return -1;
    if (QVMakeLogicalDisplayId(fresh->idString) != 1) {
      SQVLogicalDisplay::Delete(fresh);
      return -1;
    }
    SQVLogicalDisplayMember* m = fresh->members.Append();
    if (m == nullptr) {
      SQVLogicalDisplay::Delete(fresh);
      return -1;
    }
    m->Init();
    fresh->bAvailable = 1;
    std::memcpy(fresh->name, name, sizeof name);
    fresh->rows = 1;
    fresh->cols = 1;
    m->iRow = 0;
    m->iCol = 0;
    m->posX = rect.x;
    m->posY = rect.y;
    m->sizeX = rect.width;
    m->sizeY = rect.height;
    if (!local) pt::CopyText(m->core, core);
    if (entry.hwID[0] != u'\0') pt::CopyText(m->hwID, pt::TextOf(entry.hwID));
    PushBack(fresh);
  }
  return 1;
}
