#include "core/records/params/QVExtrapolateParamSet.h"

#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime/base/QVErrorTexts.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "platform/fs/FileFacts.h"
#include "platform/text/FixedText.h"
#include "platform/text/Numbers.h"
#include "platform/xml/Node.h"

using platform::xml::Node;

namespace {

constexpr uint64_t kBubbleBytes = sizeof(SQVSingleBubble);

// deflate cannot expand a block more than this; LZO1X less. A compressed
// block that claims more raw bytes is forged.
constexpr uint64_t kMaxExpansion = 1032;

// Parameters taken raw from a file: paths kept terminated, reserved word 0.
void SanitiseParam(SQVExtrapolateParam& p) {
  SQVExtrapolateParam copy = p;
  platform::text::CopyText(p.testImageFile, platform::text::TextOf(copy.testImageFile));
  platform::text::CopyText(p.cropMaskFile, platform::text::TextOf(copy.cropMaskFile));
  platform::text::CopyText(p.saveFile, platform::text::TextOf(copy.saveFile));
  p.reserved = 0;
}

std::optional<uint64_t> BlockNumber(Node data, std::string_view name) {
  const std::optional<std::string> text = data.Attribute(name);
  return text ? platform::text::ParseUInt64(*text) : std::nullopt;
}

// Whether the data element names a block in map that can deliver exactly
// `bytes` bytes, judged before anything is allocated for them: a stored
// block must hold them, a compressed one must claim them raw, be present
// in full and be large enough to expand to them.
bool BlockCanHold(Node data, const SQVXmlBinaryBlockMap& map, const int32_t* version, uint64_t bytes) {
  const std::optional<uint64_t> offset = BlockNumber(data, "binOffset");
  const std::optional<uint64_t> size = BlockNumber(data, "binSize");
  if (!offset || !size || *size == 0) return false;
  const std::vector<uint8_t>* block = map.Find(*offset);
  if (block == nullptr || *size > block->size()) return false;
  int32_t kind = data.HasAttribute("bCompressed") ? data.AttributeInt32("bCompressed").value_or(0) : 0;
  if (kind > 0 && QVUsesOldCompressionNumbering(version)) kind += 2;
  if (kind == 3 || kind == 4) {
    const std::optional<uint64_t> sizeRaw = BlockNumber(data, "binSizeRaw");
    return sizeRaw && *sizeRaw == bytes && bytes / kMaxExpansion <= *size;
  }
  return bytes <= *size;
}

}  // namespace

SQVExtrapolateParamSet::SQVExtrapolateParamSet() noexcept { SQVExtrapolateParam::Init(param); }

void SQVExtrapolateParamSet::Release() noexcept {
  bubbles.Release();
  SQVExtrapolateParam::Init(param);
  header = SQVExtrapolateParamSetHeader{};
}

void SQVExtrapolateParamSet::Clear() noexcept {
  bubbles.Clear();
  SQVExtrapolateParam::Init(param);
  header = SQVExtrapolateParamSetHeader{};
}

int SQVExtrapolateParamSet::CopyFrom(const SQVExtrapolateParamSet& source) noexcept {
  if (&source == this) return 1;
  if (bubbles.CopyFrom(source.bubbles) != 1) {
    Clear();
    return 0;
  }
  param = source.param;
  header = source.header;
  return 1;
}

// ---------------------------------------------------------------------------
// Scan data file

uint64_t SQVExtrapolateParamSet::BinarySize() const noexcept {
  return sizeof header + 4 + bubbles.count * kBubbleBytes + 4 + sizeof param;
}

int SQVExtrapolateParamSet::WriteBinaryBlock(CQVByteWriter& cursor) const noexcept {
  if (!cursor.IsUsable()) return 0;
  // The count is an i32 in the file.
  if (bubbles.count > INT32_MAX || cursor.Remaining() < BinarySize()) return -1;
  cursor.Write(&header, sizeof header);
  cursor.WriteI32(static_cast<int32_t>(bubbles.count));
  if (bubbles.count > 0) cursor.Write(bubbles.buffer, bubbles.count * kBubbleBytes);
  cursor.WriteU32(kQVBubbleSetParamBytes);
  cursor.Write(&param, sizeof param);
  return 1;
}

int SQVExtrapolateParamSet::ReadBinaryBlock(CQVByteReader& cursor) noexcept {
  Clear();
  if (!cursor.IsUsable()) return 0;
  // Read on a copy: the caller's cursor moves only when the whole form read.
  CQVByteReader at = cursor;
  const auto fail = [this] {
    Clear();
    return -1;
  };
  int32_t n = 0;
  if (at.Read(&header, sizeof header) != 1 || at.ReadI32(n) != 1) return fail();
  if (n > 0) {
    // The count comes from the file: its bytes must be there before the
    // array grows.
    const uint64_t bytes = static_cast<uint64_t>(n) * kBubbleBytes;
    if (bytes > at.Remaining() || bubbles.Extend(static_cast<uint64_t>(n)) != 1) return fail();
    if (at.Read(bubbles.buffer, bytes) != 1) return fail();
  }
  SQVExtrapolateParam::Init(param);
  uint32_t size = 0;
  if (at.ReadU32(size) != 1) return fail();
  auto* raw = reinterpret_cast<uint8_t*>(&param);
  if (size < kQVBubbleSetOldLayoutBelow) {
    // The older layout: the word is bFilled, tExtrapolate to fExtParam follow.
    param.bFilled = static_cast<int32_t>(size);
    if (at.Read(raw + sizeof param.bFilled, kQVBubbleSetOldParamBytes) != 1) return fail();
  } else {
    if (size > kQVBubbleSetParamBytes || at.Read(raw, size) != 1) return fail();
  }
  SanitiseParam(param);
  cursor = at;
  return 1;
}

int SQVExtrapolateParamSet::WriteBinary(std::FILE* file, int32_t* error) const noexcept {
  if (file == nullptr) {
    QVSetError(error, kQVErrParamMissing);
    return 0;
  }
  CQVArrayT<uint8_t> bytes;
  const uint64_t size = BinarySize();
  CQVByteWriter cursor;
  if (bytes.SetCapacity(size, false) == 1) cursor = CQVByteWriter(bytes.buffer, size);
  if (WriteBinaryBlock(cursor) != 1 || std::fwrite(bytes.buffer, 1, size, file) != size) {
    QVSetError(error, kQVErrSaveToFile);
    return 0;
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

int SQVExtrapolateParamSet::ReadBinary(std::FILE* file) noexcept {
  Clear();
  if (file == nullptr) return 0;
  // The rest of the file, bounded by what it really holds, is read through
  // the cursor; the file is then put back behind the form.
  const off_t start = ftello(file);
  const auto facts = platform::fs::GetOpenFileFacts(file);
  if (start < 0 || !facts.Ok() || !facts.value.IsRegular()) return 0;
  const uint64_t position = static_cast<uint64_t>(start);
  const uint64_t left = facts.value.size > position ? facts.value.size - position : 0;
  CQVArrayT<uint8_t> bytes;
  if (left == 0 || bytes.SetCapacity(left, false) != 1) return 0;
  const uint64_t got = std::fread(bytes.buffer, 1, left, file);
  CQVByteReader cursor(bytes.buffer, got);
  if (ReadBinaryBlock(cursor) != 1) return 0;
  const uint64_t used = static_cast<uint64_t>(cursor.Cursor() - bytes.buffer);
  if (fseeko(file, static_cast<off_t>(position + used), SEEK_SET) != 0) {
    Clear();
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// XML

int SQVExtrapolateParamSet::WriteXml(Node element, SQVXmlBinaryWriter* writer) const {
  if (!element.IsElement()) return 0;
  const bool attributes =
      element.SetAttributeInt32("bFilled", header.bFilled) &&
      element.SetAttributeInt32("qRow", header.qRow) && element.SetAttributeInt32("qCol", header.qCol) &&
      element.SetAttributeInt32("dispW", header.dispW) && element.SetAttributeInt32("dispH", header.dispH) &&
      element.SetAttributeInt32("camW", header.camW) && element.SetAttributeInt32("camH", header.camH) &&
      element.SetAttributeInt32("qSingleBubbleI", static_cast<int32_t>(bubbles.count));
  if (!attributes || bubbles.count > INT32_MAX) return -1;
  if (bubbles.count > 0 &&
      QVWriteXmlBinaryBlock(nullptr, element, writer, bubbles.buffer, bubbles.count * kBubbleBytes) != 1) {
    return -1;
  }
  const Node bmm = element.AppendElement("BMMParam");
  if (bmm.IsNull()) return -1;
  return SQVExtrapolateParam::WriteXml(param, bmm) == 1 ? 1 : -1;
}

int SQVExtrapolateParamSet::ReadXml(Node element, const SQVXmlBinaryBlockMap& map,
                                    const int32_t* fileVersion) {
  Clear();
  if (!element.IsElement()) return 0;
  try {
    const auto fail = [this] {
      Clear();
      return -1;
    };
    if (element.AttributeInt32("bFilled").value_or(0) == 0) return 1;
    int32_t* const sizes[] = {&header.qRow,  &header.qCol, &header.dispW,
                              &header.dispH, &header.camW, &header.camH};
    const char* const names[] = {"qRow", "qCol", "dispW", "dispH", "camW", "camH"};
    for (size_t i = 0; i < std::size(sizes); ++i) {
      const std::optional<int32_t> v = element.AttributeInt32(names[i]);
      if (!v || *v <= 0) return fail();
      *sizes[i] = *v;
    }
    const std::optional<int32_t> count = element.AttributeInt32("qSingleBubbleI");
    if (!count || *count <= 0) return fail();
    const uint64_t bytes = static_cast<uint64_t>(*count) * kBubbleBytes;
    // The count comes from the file: the block must be able to deliver its
    // bytes before the array grows.
    const Node data = element.FirstChildElement("data");
    if (data.IsNull() || !BlockCanHold(data, map, fileVersion, bytes) ||
        bubbles.Extend(static_cast<uint64_t>(*count)) != 1) {
      return fail();
    }
    uint64_t produced = 0;
    if (QVReadXmlBinaryBlock(&produced, bubbles.buffer, bytes, map, data, fileVersion, nullptr) != 1 ||
        produced != bytes) {
      return fail();
    }
    const Node bmm = element.FirstChildElement("BMMParam");
    if (!bmm.IsNull() && SQVExtrapolateParam::ReadXml(param, bmm) != 1) return fail();
    header.bFilled = 1;
    return 1;
  } catch (...) {
    Clear();
    throw;
  }
}
