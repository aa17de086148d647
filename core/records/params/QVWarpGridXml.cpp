// The warp grid as the element of a calibration record: header and camera
// model as typed attributes, the points as one binary block next to the XML
// text. The block is neither copied on writing nor trusted on reading: its
// size is checked against the point count before the points are allocated.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/params/QVWarpGrid.h"
#include "core/records/params/QVWarpGridInternal.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "platform/text/Numbers.h"
#include "platform/xml/Node.h"

using platform::xml::Node;

// The points go to and from the block as their memory image.
static_assert(std::endian::native == std::endian::little);

namespace {

enum class EKeyType { kInt32, kUInt32, kFloat };

struct SQVGridKey {
  const char* name;
  EKeyType type;
  size_t offset;  // in SQVWarpGridPlain
};

constexpr size_t kIc = offsetof(SQVWarpGridPlain, icParam);

// The camera-model keys are the field names themselves.
#define QV_IC_KEY(field, type) {#field, EKeyType::type, kIc + offsetof(SQVICParam, field)}

// Attribute order of the element: written in this order, read in it.
constexpr SQVGridKey kKeys[] = {
    {"_bKeepRatio", EKeyType::kInt32, offsetof(SQVWarpGridPlain, bKeepRatio)},
    {"_bCWOrientate", EKeyType::kInt32, offsetof(SQVWarpGridPlain, bCWOrientate)},
    {"_bDummyVC", EKeyType::kInt32, offsetof(SQVWarpGridPlain, bDummyVC)},
    {"_bAsGUIDefault", EKeyType::kInt32, offsetof(SQVWarpGridPlain, bAsGUIDefault)},
    {"_bPrjAlignedWS", EKeyType::kInt32, offsetof(SQVWarpGridPlain, bPrjAlignedWS)},
    {"_bVolatileState", EKeyType::kInt32, offsetof(SQVWarpGridPlain, bVolatileState)},
    {"_ViewRatio", EKeyType::kFloat, offsetof(SQVWarpGridPlain, viewRatio)},
    {"_PrjRatio", EKeyType::kFloat, offsetof(SQVWarpGridPlain, prjRatio)},
    {"_tPtTopo", EKeyType::kInt32, offsetof(SQVWarpGridPlain, tPtTopo)},
    {"_tPtInterpolate", EKeyType::kInt32, offsetof(SQVWarpGridPlain, tPtInterpolate)},
    {"_tPtExtrapolate", EKeyType::kInt32, offsetof(SQVWarpGridPlain, tPtExtrapolate)},
    {"_qPtRows", EKeyType::kUInt32, offsetof(SQVWarpGridPlain, qPtRows)},
    {"_qPtCols", EKeyType::kUInt32, offsetof(SQVWarpGridPlain, qPtCols)},
    QV_IC_KEY(bUseIC, kInt32),
    QV_IC_KEY(ICImgW, kInt32),
    QV_IC_KEY(ICImgH, kInt32),
    QV_IC_KEY(ICFocal0, kFloat),
    QV_IC_KEY(ICFocal1, kFloat),
    QV_IC_KEY(ICPrincipal0, kFloat),
    QV_IC_KEY(ICPrincipal1, kFloat),
    QV_IC_KEY(ICRadial0, kFloat),
    QV_IC_KEY(ICRadial1, kFloat),
    QV_IC_KEY(ICRadial2, kFloat),
    QV_IC_KEY(ICTangential0, kFloat),
    QV_IC_KEY(ICTangential1, kFloat),
    QV_IC_KEY(ICPolarParam00, kFloat),
    QV_IC_KEY(ICPolarParam01, kFloat),
    QV_IC_KEY(ICPolarParam02, kFloat),
    QV_IC_KEY(ICPolarParam03, kFloat),
    QV_IC_KEY(ICPolarParam10, kFloat),
    QV_IC_KEY(ICPolarParam11, kFloat),
    QV_IC_KEY(ICPolarParam12, kFloat),
    QV_IC_KEY(ICPolarParam13, kFloat),
    QV_IC_KEY(ICPolarParam20, kFloat),
    QV_IC_KEY(ICPolarParam21, kFloat),
    QV_IC_KEY(ICPolarParam22, kFloat),
    QV_IC_KEY(ICPolarParam23, kFloat),
    QV_IC_KEY(ICPolarParam30, kFloat),
    QV_IC_KEY(ICPolarParam31, kFloat),
    QV_IC_KEY(ICPolarParam32, kFloat),
    QV_IC_KEY(ICPolarParam33, kFloat),
    QV_IC_KEY(ICPolarRadius, kFloat),
    QV_IC_KEY(ICPolarObserver0, kFloat),
    QV_IC_KEY(ICPolarObserver1, kFloat),
    QV_IC_KEY(ICPolarObserver2, kFloat),
    QV_IC_KEY(ICEquiRectParam00, kFloat),
    QV_IC_KEY(ICEquiRectParam01, kFloat),
    QV_IC_KEY(ICEquiRectParam02, kFloat),
    QV_IC_KEY(ICEquiRectParam03, kFloat),
    QV_IC_KEY(ICEquiRectParam10, kFloat),
    QV_IC_KEY(ICEquiRectParam11, kFloat),
    QV_IC_KEY(ICEquiRectParam12, kFloat),
    QV_IC_KEY(ICEquiRectParam13, kFloat),
    QV_IC_KEY(ICEquiRectParam20, kFloat),
    QV_IC_KEY(ICEquiRectParam21, kFloat),
    QV_IC_KEY(ICEquiRectParam22, kFloat),
    QV_IC_KEY(ICEquiRectParam23, kFloat),
    QV_IC_KEY(ICROI_L, kFloat),
    QV_IC_KEY(ICROI_T, kFloat),
    QV_IC_KEY(ICROI_W, kFloat),
    QV_IC_KEY(ICROI_H, kFloat),
};

#undef QV_IC_KEY

static_assert(std::size(kKeys) == 13 + kQVICParamBinarySize / 4);

constexpr size_t kRadius = kIc + offsetof(SQVICParam, ICPolarRadius);
constexpr size_t kObserverFirst = kIc + offsetof(SQVICParam, ICPolarObserver0);
constexpr size_t kObserverLast = kIc + offsetof(SQVICParam, ICPolarObserver2);

// A radius at or below this is no radius: it and the observer keep their
// defaults.
constexpr float kMinRadius = 1e-7f;

unsigned char* FieldAt(SQVWarpGridPlain& plain, size_t offset) {
  return reinterpret_cast<unsigned char*>(&plain) + offset;
}
const unsigned char* FieldAt(const SQVWarpGridPlain& plain, size_t offset) {
  return reinterpret_cast<const unsigned char*>(&plain) + offset;
}

template <typename T>
void Store(SQVWarpGridPlain& plain, size_t offset, T value) {
  std::memcpy(FieldAt(plain, offset), &value, sizeof value);
}

template <typename T>
T Load(const SQVWarpGridPlain& plain, size_t offset) {
  T value;
  std::memcpy(&value, FieldAt(plain, offset), sizeof value);
  return value;
}

void ReadKeys(Node element, SQVWarpGridPlain& plain) {
  bool radiusTaken = false;
  for (const SQVGridKey& key : kKeys) {
    if (key.offset >= kObserverFirst && key.offset <= kObserverLast && !radiusTaken) continue;
    switch (key.type) {
      case EKeyType::kInt32:
        if (const std::optional<int32_t> v = element.AttributeInt32(key.name)) Store(plain, key.offset, *v);
        break;
      case EKeyType::kUInt32:
        if (const std::optional<uint32_t> v = element.AttributeUInt32(key.name)) Store(plain, key.offset, *v);
        break;
      case EKeyType::kFloat: {
        const std::optional<float> v = element.AttributeFloat(key.name);
        if (key.offset == kRadius) {
          radiusTaken = v && *v > kMinRadius;
          if (!radiusTaken) break;
        }
        if (v) Store(plain, key.offset, *v);
        break;
      }
    }
  }
}

bool WriteKeys(Node element, const SQVWarpGridPlain& plain) {
  for (const SQVGridKey& key : kKeys) {
    bool ok = false;
    switch (key.type) {
      case EKeyType::kInt32:
        ok = element.SetAttributeInt32(key.name, Load<int32_t>(plain, key.offset));
        break;
      case EKeyType::kUInt32:
        ok = element.SetAttributeUInt32(key.name, Load<uint32_t>(plain, key.offset));
        break;
      case EKeyType::kFloat:
        ok = element.SetAttributeFloat(key.name, Load<float>(plain, key.offset));
        break;
    }
    if (!ok) return false;
  }
  return true;
}

std::optional<uint64_t> BlockNumber(Node data, std::string_view name) {
  const std::optional<std::string> text = data.Attribute(name);
  return text ? platform::text::ParseUInt64(*text) : std::nullopt;
}

// Whether the block that data names holds exactly `bytes` bytes of points,
// judged from the element and the table alone, so that a count taken from
// the file allocates nothing before its bytes are known to be there. A
// stored block must be that size in the table; a compressed one must claim
// that size raw and be present in full.
bool BlockHoldsExactly(Node data, const SQVXmlBinaryBlockMap& table, const int32_t* version, uint64_t bytes) {
  if (!data) return false;
  const std::optional<uint64_t> sizeRaw = BlockNumber(data, "binSizeRaw");
  const std::optional<uint64_t> offset = BlockNumber(data, "binOffset");
  if (!sizeRaw || *sizeRaw != bytes || !offset) return false;
  const std::vector<uint8_t>* block = table.Find(*offset);
  if (block == nullptr) return false;

  // The kind as the block reader takes it.
  int32_t kind = data.HasAttribute("bCompressed") ? data.AttributeInt32("bCompressed").value_or(0) : 0;
  if (kind > 0 && QVUsesOldCompressionNumbering(version)) kind += 2;
  if (kind == 3 || kind == 4) {
    const std::optional<uint64_t> size = BlockNumber(data, "binSize");
    return size && *size != 0 && *size <= block->size();
  }
  return block->size() == bytes;
}

}  // namespace

int SQVWarpGrid::ReadFromElement(Node element, const SQVXmlBinaryBlockMap& blockTable,
                                 const int32_t* fileVersion) noexcept {
  Clear();
  if (!element.IsElement()) return 0;
  try {
    ReadKeys(element, *this);
    const std::optional<uint32_t> qPoints = element.AttributeUInt32("qPoints");
    if (!qPoints || *qPoints == 0 || *qPoints > kQVWarpGridElementMaxPoints) return 1;

    const uint64_t bytes = uint64_t{*qPoints} * kQVVCPointSize;
    const Node data = element.FirstChildElement("data");
    uint64_t produced = 0;
    if (!BlockHoldsExactly(data, blockTable, fileVersion, bytes) || qv_grid::GrowPoints(*this, *qPoints) != 1 ||
        QVReadXmlBinaryBlock(&produced, points.buffer, bytes, blockTable, data, fileVersion, nullptr) != 1 ||
        produced != bytes) {
      Clear();
      return 0;
    }
    return 1;
  } catch (const std::exception&) {
    // Out of memory for an attribute's text.
    return -1;
  }
}

int SQVWarpGrid::WriteToElement(Node element, SQVXmlBinaryWriter* writer) const noexcept {
  // qPoints is an unsigned 32-bit count.
  if (!element.IsElement() || points.count > UINT32_MAX) return -1;
  try {
    if (!WriteKeys(element, *this) ||
        !element.SetAttributeUInt32("qPoints", static_cast<uint32_t>(points.count))) {
      return -1;
    }
    // A reference to the points, not a copy: resolved when the document is
    // written, which is why the grid must outlive that unchanged.
    return QVWriteXmlBinaryBlock(nullptr, element, writer, points.buffer, points.count * kQVVCPointSize) == 1
               ? 1
               : -1;
  } catch (const std::exception&) {
    return -1;
  }
}
