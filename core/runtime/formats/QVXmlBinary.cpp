#include "core/runtime/formats/QVWideText.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "core/runtime/base/QVErrorTexts.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "core/runtime/base/QVByteCursor.h"
#include "core/runtime/formats/QVLzo.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileFacts.h"
#include "platform/text/Format.h"
#include "platform/text/Numbers.h"
#include "platform/text/Utf.h"
#include "platform/xml/Document.h"

namespace {

using platform::xml::Node;

// The closing root tag that ends an unframed text.
constexpr std::u16string_view kUnframedEnd = u"</Qelvar>\r\n";
// Characters read per step while looking for it.
constexpr size_t kUnframedChunkChars = 10240;

void AppendUtf16Le(std::u16string& out, const uint8_t* bytes, size_t charCount) {
  const size_t start = out.size();
  out.resize(start + charCount);
  for (size_t i = 0; i < charCount; ++i) {
    out[start + i] = static_cast<char16_t>(bytes[2 * i] | static_cast<uint16_t>(bytes[2 * i + 1]) << 8);
  }
}

// The unsigned reading of the Windows runtime's _wcstoui64 (base 10): blanks,
// a sign, the leading digits; no digits gives 0, overflow the largest value,
// a '-' the negated (wrapped) value.
uint64_t ParseUnsigned(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t value = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (__builtin_mul_overflow(value, uint64_t{10}, &value) ||
        __builtin_add_overflow(value, static_cast<uint64_t>(text[i] - '0'), &value)) {
      overflow = true;
    }
  }
  if (overflow) return UINT64_MAX;
  return negative ? uint64_t{0} - value : value;
}

uint64_t UnsignedAttribute(Node node, std::string_view name) {
  const auto text = node.Attribute(name);
  return text ? ParseUnsigned(*text) : 0;
}

// C atoi: blanks, a sign, the leading digits; clamped to int32 where C would
// be undefined.
int32_t AtoI(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{INT32_MAX} + 1);
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Every "data" element at or below root, in document order, without
// recursion (a crafted file may nest deeply).
std::vector<Node> CollectDataElements(Node root) {
  std::vector<Node> found;
  if (root.IsNull()) return found;
  Node current = root;
  for (;;) {
    if (current.IsElement() && current.Name() == "data") found.push_back(current);
    const Node child = current.FirstChildElement();
    if (!child.IsNull()) {
      current = child;
      continue;
    }
    for (;;) {
      if (current == root) return found;
      const Node next = current.NextSiblingElement();
      if (!next.IsNull()) {
        current = next;
        break;
      }
      current = current.Parent();
    }
  }
}

// Offset and size of a block as its element gives them; false when the
// element has no offset or no bytes, or the block does not lie wholly inside
// a section of sectionSize bytes.
bool BlockExtent(Node element, uint64_t sectionSize, uint64_t* offset, uint64_t* size) {
  const auto offsetText = element.Attribute("binOffset");
  if (!offsetText) return false;
  *offset = ParseUnsigned(*offsetText);
  *size = UnsignedAttribute(element, "binSize");
  return *size != 0 && *offset <= sectionSize && *size <= sectionSize - *offset;
}

// Narrow XML text as UTF-16; false when it is not valid UTF-8.
bool Utf8ToUtf16Strict(std::string_view text, std::u16string& out) {
  out.clear();
  out.reserve(text.size());
  while (!text.empty()) {
    const auto decoded = platform::text::DecodeUtf8(text);
    if (decoded.codePoint == platform::text::kReplacementChar &&
        !(decoded.length == 3 && text.substr(0, 3) == "\xEF\xBF\xBD")) {
      return false;
    }
    char16_t units[2];
    const size_t n = platform::text::EncodeUtf16(decoded.codePoint, units);
    out.append(units, n);
    text.remove_prefix(decoded.length);
  }
  return true;
}

// FF FE, the text's byte length and the text as UTF-16LE, with room for
// `more` bytes after it. False when the text is not valid UTF-8.
bool FrameText(std::string& out, std::string_view xml, uint64_t more) {
  out.clear();
  std::u16string wide;
  if (!Utf8ToUtf16Strict(xml, wide)) return false;
  const uint64_t length = uint64_t{wide.size()} * 2;
  out.reserve(static_cast<size_t>(kQVXmlFrameHeaderSize + length + more));
  out.resize(kQVXmlFrameHeaderSize);
  CQVByteWriter header(out.data(), out.size());
  header.WriteU8(0xFF);
  header.WriteU8(0xFE);
  header.WriteU64(length);
  for (const char16_t c : wide) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return true;
}

std::string BlockNumber(uint64_t value) { return platform::text::Format("%.20I64u", value); }

// Block ids: the base, the writer's tag above bit 32, the span's index below.
// 30 bits of tag keep the largest id below 2^64.
constexpr uint32_t kIdIndexBits = 32;
constexpr uint64_t kIdTagMask = (uint64_t{1} << 30) - 1;
std::atomic<uint64_t> gNextIdTag{0};

uint64_t NextIdTag() noexcept { return gNextIdTag.fetch_add(1, std::memory_order_relaxed) & kIdTagMask; }

}  // namespace

// ---------------------------------------------------------------------------
// The text frame

bool QVReadXmlTextFromFile(CQVArrayT<char16_t>& text, std::FILE* file) {
  if (file == nullptr) return QVFailWideText(text);
  uint8_t head[2];
  if (std::fread(head, 1, 2, file) != 2) return QVFailWideText(text);

  if (head[0] == 0xFF && head[1] == 0xFE) {
    uint8_t lengthBytes[8];
    if (std::fread(lengthBytes, 1, 8, file) != 8) return QVFailWideText(text);
    uint64_t length = 0;
    CQVByteReader(lengthBytes, sizeof lengthBytes).ReadU64(length);
    if (length == 0 || length % 2 != 0) return QVFailWideText(text);
    // The length comes from the file: it may not claim more than the file
    // still holds, and nothing is allocated before that is known.
    const off_t position = ::ftello(file);
    const auto facts = platform::fs::GetOpenFileFacts(file);
    if (position < 0 || !facts.Ok() || !facts.value.IsRegular()) return QVFailWideText(text);
    const uint64_t at = static_cast<uint64_t>(position);
    const uint64_t available = facts.value.size > at ? facts.value.size - at : 0;
    if (length > available) return QVFailWideText(text);
    std::u16string value;
    try {
      std::vector<uint8_t> bytes(static_cast<size_t>(length));
      if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return QVFailWideText(text);
      AppendUtf16Le(value, bytes.data(), bytes.size() / 2);
    } catch (const std::bad_alloc&) {
      return QVFailWideText(text);
    }
    return QVStoreWideText(text, value) || QVFailWideText(text);
  }

  // Unframed: read on until the closing root tag with its line end.
  std::u16string value;
  value += static_cast<char16_t>(head[0] | static_cast<uint16_t>(head[1]) << 8);
  std::vector<uint8_t> chunk(kUnframedChunkChars * 2);
  try {
    for (;;) {
      const size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
      if (got == 0) return QVFailWideText(text);
      const size_t searchFrom = value.size() >= kUnframedEnd.size() ? value.size() - kUnframedEnd.size() : 0;
      AppendUtf16Le(value, chunk.data(), got / 2);
      const size_t found = value.find(kUnframedEnd, searchFrom);
      if (found != value.npos) {
        const size_t end = found + kUnframedEnd.size();
        // What was read beyond the tag belongs to the binary section.
        const off_t beyond = static_cast<off_t>((value.size() - end) * 2 + got % 2);
        if (beyond != 0 && ::fseeko(file, -beyond, SEEK_CUR) != 0) return QVFailWideText(text);
        value.resize(end);
        return QVStoreWideText(text, value) || QVFailWideText(text);
      }
      // An odd byte can only come at the end of the file: no tag follows.
      if (got % 2 != 0) return QVFailWideText(text);
    }
  } catch (const std::bad_alloc&) {
    return QVFailWideText(text);
  }
}

bool QVReadXmlTextFromMemory(CQVArrayT<char16_t>& text, const uint8_t** data, uint64_t* remaining) {
  if (data == nullptr || remaining == nullptr || *data == nullptr) return QVFailWideText(text);
  const uint8_t* start = *data;
  const uint64_t size = *remaining;
  std::u16string value;
  uint64_t consumed = 0;
  try {
    if (size >= 2 && start[0] == 0xFF && start[1] == 0xFE) {
      CQVByteReader reader(start, static_cast<size_t>(size));
      uint64_t length = 0;
      if (reader.Skip(2) != 1 || reader.ReadU64(length) != 1) return QVFailWideText(text);
      if (length == 0 || length % 2 != 0) return QVFailWideText(text);
      const uint8_t* bytes = reader.Take(length);
      if (bytes == nullptr) return QVFailWideText(text);
      AppendUtf16Le(value, bytes, static_cast<size_t>(length / 2));
      consumed = kQVXmlFrameHeaderSize + length;
    } else {
      // An odd last byte cannot be part of the text.
      AppendUtf16Le(value, start, static_cast<size_t>(size / 2));
      const size_t found = value.find(kUnframedEnd);
      if (found == value.npos) return QVFailWideText(text);
      value.resize(found + kUnframedEnd.size());
      consumed = value.size() * 2;
    }
  } catch (const std::bad_alloc&) {
    return QVFailWideText(text);
  }
  if (!QVStoreWideText(text, value)) return QVFailWideText(text);
  *data = start + consumed;
  *remaining = size - consumed;
  return true;
}

// ---------------------------------------------------------------------------
// File version

int QVReadFileVersionElement(int32_t version[4], Node fileElement) {
  if (version == nullptr) return 1;
  std::fill(version, version + 4, 0);
  if (const auto text = fileElement.Attribute("version")) {
    std::string_view rest(*text);
    for (int part = 0; part < 3; ++part) {
      const size_t dot = rest.find('.');
      version[part] = AtoI(rest.substr(0, dot));
      if (dot == rest.npos) break;
      rest.remove_prefix(dot + 1);
    }
  }
  if (const auto build = fileElement.Attribute("build")) version[3] = AtoI(*build);
  return 1;
}

bool QVUsesOldCompressionNumbering(const int32_t version[4]) {
  if (version == nullptr) return false;
  if (version[0] <= 5) return true;
  return version[0] == 6 && (version[1] < 0 || (version[1] == 0 && version[2] <= 0));
}

// ---------------------------------------------------------------------------
// The block map

namespace {

// Reads the blocks the data elements name, each once. Blocks of a valid file
// never overlap, so together they fit the section; elements that claim more
// could make us hold many copies. read(offset, bytes) fills one block.
template <typename Read>
int LoadBlocks(std::unordered_map<uint64_t, std::vector<uint8_t>>& blocks, uint64_t sectionSize, Node root,
               Read read) {
  uint64_t total = 0;
  try {
    for (const Node element : CollectDataElements(root)) {
      uint64_t offset = 0, size = 0;
      if (!BlockExtent(element, sectionSize, &offset, &size) || blocks.count(offset) != 0) continue;
      total += size;
      std::vector<uint8_t> bytes;
      if (total <= sectionSize) bytes.resize(static_cast<size_t>(size));
      if (total > sectionSize || !read(offset, bytes)) {
        blocks.clear();
        return -2;
      }
      blocks.emplace(offset, std::move(bytes));
    }
  } catch (const std::bad_alloc&) {
    blocks.clear();
    return -2;
  }
  return 1;
}

}  // namespace

int SQVXmlBinaryBlockMap::LoadFromFile(std::FILE* file, uint64_t sectionStart, Node root) {
  blocks_.clear();
  if (file == nullptr) return -2;
  const auto facts = platform::fs::GetOpenFileFacts(file);
  if (!facts.Ok() || !facts.value.IsRegular()) return -2;
  const uint64_t fileSize = facts.value.size;
  const uint64_t sectionSize = sectionStart < fileSize ? fileSize - sectionStart : 0;
  return LoadBlocks(blocks_, sectionSize, root, [&](uint64_t offset, std::vector<uint8_t>& bytes) {
    return ::fseeko(file, static_cast<off_t>(sectionStart + offset), SEEK_SET) == 0 &&
           std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  });
}

int SQVXmlBinaryBlockMap::LoadFromMemory(const uint8_t* section, uint64_t sectionSize, Node root) {
  blocks_.clear();
  if (section == nullptr) sectionSize = 0;
  return LoadBlocks(blocks_, sectionSize, root, [&](uint64_t offset, std::vector<uint8_t>& bytes) {
    if (!bytes.empty()) std::memcpy(bytes.data(), section + offset, bytes.size());
    return true;
  });
}

bool SQVXmlBinaryBlockMap::Put(uint64_t binOffset, const void* bytes, uint64_t size) {
  if (bytes == nullptr && size != 0) return false;
  try {
    const auto* first = static_cast<const uint8_t*>(bytes);
    blocks_[binOffset] = std::vector<uint8_t>(first, first + size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

const std::vector<uint8_t>* SQVXmlBinaryBlockMap::Find(uint64_t binOffset) const {
  const auto it = blocks_.find(binOffset);
  return it == blocks_.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------

int QVReadXmlBinaryBlock(uint64_t* outSize, void* buffer, uint64_t capacity, const SQVXmlBinaryBlockMap& map,
                         Node dataElement, const int32_t* version, int32_t* error) {
  if (outSize != nullptr) *outSize = 0;
  const auto fail = [error](EQVError code) {
    QVSetError(error, code);
    return 0;
  };
  if (buffer == nullptr || capacity == 0 || dataElement.IsNull()) return fail(kQVErrParamMissing);

  const uint64_t sizeRaw = UnsignedAttribute(dataElement, "binSizeRaw");
  const uint64_t size = UnsignedAttribute(dataElement, "binSize");
  if (sizeRaw > capacity || size > capacity) return fail(kQVErrGetData);

  const auto offsetText = dataElement.Attribute("binOffset");
  if (!offsetText) return fail(kQVErrGetData);
  const std::vector<uint8_t>* block = map.Find(ParseUnsigned(*offsetText));
  if (block == nullptr || block->empty()) return fail(kQVErrGetData);

  int32_t kind = 0;
  if (dataElement.HasAttribute("bCompressed")) kind = dataElement.AttributeInt32("bCompressed").value_or(0);
  if (kind > 0 && QVUsesOldCompressionNumbering(version)) kind += 2;

  uint64_t produced = 0;
  switch (kind) {
    case 3: {
      if (size == 0) return fail(kQVErrCalculation);
      if (size > block->size()) return fail(kQVErrGetData);
      uLongf destLength = static_cast<uLongf>(capacity);
      if (::uncompress(static_cast<Bytef*>(buffer), &destLength, block->data(), static_cast<uLong>(size)) !=
          Z_OK) {
        return fail(kQVErrCalculation);
      }
      produced = destLength;
      break;
    }
    case 4: {
      SQVLZOCompressor lzo;
      if (lzo.Init() != 1 || size == 0) return fail(kQVErrCalculation);
      if (size > block->size()) return fail(kQVErrGetData);
      if (QVLzoDecompress(block->data(), size, buffer, capacity, &produced) != 1)
        return fail(kQVErrCalculation);
      break;
    }
    case 5:
      return fail(kQVErrSetMode);
    default: {
      // A stored block: binSizeRaw says how much to copy, but never more than
      // the block really holds (a crafted file may claim more).
      const uint64_t n = sizeRaw != 0 ? sizeRaw : size;
      if (n == 0) return fail(kQVErrParamMissing);
      if (n > block->size()) return fail(kQVErrGetData);
      std::memcpy(buffer, block->data(), static_cast<size_t>(n));
      produced = n;
      break;
    }
  }
  if (outSize != nullptr) *outSize = produced;
  QVSetError(error, kQVErrNone);
  return 1;
}

// ---------------------------------------------------------------------------
// Writing

Node QVAppendXmlDataElement(Node owner, uint64_t binOffset, uint64_t binSize, uint64_t binSizeRaw,
                            int32_t kind) {
  Node element = owner.AppendElement("data");
  if (element.IsNull()) return element;
  const bool ok = element.SetAttribute("binOffset", platform::text::Format("%.20I64u", binOffset)) &&
                  element.SetAttribute("binSize", platform::text::Format("%.20I64u", binSize)) &&
                  element.SetAttribute("binSizeRaw", platform::text::FormatInteger(binSizeRaw)) &&
                  element.SetAttribute("bCompressed", platform::text::FormatInteger(kind));
  if (!ok) {
    owner.RemoveChild(element);
    return Node();
  }
  return element;
}

int SQVXmlBinaryWriter::AddBlock(Node owner, const void* data, uint64_t size, uint32_t kind,
                                 int32_t zlibLevel, int32_t* error) {
  if (owner.IsNull() || data == nullptr || size == 0 || (kind != 0 && kind != 3 && kind != 4)) {
    QVSetError(error, kQVErrParamMissing);
    return 0;
  }
  const auto* source = static_cast<const uint8_t*>(data);
  const size_t offset = section_.size();
  uint32_t kindUsed = 0;
  uint64_t stored = size;
  try {
    if (kind == 3) {
      std::vector<uint8_t> packed(::compressBound(static_cast<uLong>(size)));
      uLongf packedSize = static_cast<uLongf>(packed.size());
      if (::compress2(packed.data(), &packedSize, source, static_cast<uLong>(size),
                      std::clamp(zlibLevel, 1, 9)) != Z_OK) {
        QVSetError(error, kQVErrCalculation);
        return -1;
      }
      if (packedSize < size) {
        section_.insert(section_.end(), packed.begin(), packed.begin() + static_cast<ptrdiff_t>(packedSize));
        kindUsed = 3;
        stored = packedSize;
      }
    } else if (kind == 4) {
      SQVLZOCompressor lzo;
      CQVArrayT<uint8_t> packed;
      if (lzo.Init() != 1 || lzo.Compress(packed, source, size) != 1) {
        QVSetError(error, kQVErrCalculation);
        return -1;
      }
      if (packed.count < size) {
        section_.insert(section_.end(), packed.buffer, packed.buffer + packed.count);
        kindUsed = 4;
        stored = packed.count;
      }
    }
    if (kindUsed == 0) section_.insert(section_.end(), source, source + size);
  } catch (const std::bad_alloc&) {
    section_.resize(offset);
    QVSetError(error, kQVErrCreateDynamicList);
    return -1;
  }
  const Node element = QVAppendXmlDataElement(owner, offset, stored, size, static_cast<int32_t>(kindUsed));
  bool recorded = !element.IsNull();
  if (recorded) {
    try {
      stored_.push_back({offset, stored});
    } catch (const std::bad_alloc&) {
      owner.RemoveChild(element);
      recorded = false;
    }
  }
  if (!recorded) {
    section_.resize(offset);
    QVSetError(error, kQVErrCreateDynamicList);
    return -1;
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

SQVXmlBinaryWriter::SQVXmlBinaryWriter() noexcept : idTag_(NextIdTag()) {}

void SQVXmlBinaryWriter::Clear() noexcept {
  section_.clear();
  stored_.clear();
  spans_.clear();
  idTag_ = NextIdTag();
}

int QVWriteXmlBinaryBlock(Node* outElement, Node owner, SQVXmlBinaryWriter* writer, const void* bytes,
                          uint64_t size) {
  if (outElement != nullptr) *outElement = Node();
  if (writer == nullptr || (bytes == nullptr && size != 0)) return 0;
  Node element = owner.AppendElement("data");
  if (element.IsNull()) return 0;
  if (size != 0) {
    const uint64_t index = writer->spans_.size();
    bool ok = index >> kIdIndexBits == 0;
    try {
      if (ok) {
        const uint64_t id = kQVXmlBlockIdBase + (writer->idTag_ << kIdIndexBits) + index;
        const std::string sizeText = BlockNumber(size);
        ok = element.SetAttribute("binOffset", BlockNumber(id)) &&
             element.SetAttribute("binSize", sizeText) && element.SetAttribute("binSizeRaw", sizeText) &&
             element.SetAttributeInt32("bCompressed", 0);
      }
      if (ok) writer->spans_.push_back({static_cast<const uint8_t*>(bytes), size});
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    if (!ok) {
      owner.RemoveChild(element);
      return 0;
    }
  }
  if (outElement != nullptr) *outElement = element;
  return 1;
}

// Where each block of a document comes from and where it goes, planned in
// full before the document is touched.
struct SQVXmlBlockLayout {
  struct SQVSectionChunk {
    const uint8_t* bytes;
    uint64_t size;
  };
  struct SQVRewrite {
    Node element;
    std::string id;      // binOffset as the element holds it
    std::string offset;  // binOffset in the written section
  };

  std::vector<SQVSectionChunk> chunks;
  std::vector<SQVRewrite> rewrites;
  uint64_t total = 0;

  // False with error 75 for the first element the writer cannot resolve.
  bool Plan(Node root, const SQVXmlBinaryWriter& writer, int32_t* error) {
    using platform::text::ParseUInt64;
    const auto fail = [error] {
      QVSetError(error, kQVErrGetData);
      return false;
    };
    for (const Node element : CollectDataElements(root)) {
      const auto idText = element.Attribute("binOffset");
      if (!idText) continue;
      const auto sizeText = element.Attribute("binSize");
      const std::optional<uint64_t> size = sizeText ? ParseUInt64(*sizeText) : uint64_t{0};
      const std::optional<uint64_t> id = ParseUInt64(*idText);
      if (!size) return fail();
      if (*size == 0) continue;
      if (!id) return fail();
      SQVSectionChunk chunk{};
      if (*id >= kQVXmlBlockIdBase) {
        const uint64_t relative = *id - kQVXmlBlockIdBase;
        const uint64_t index = relative & ((uint64_t{1} << kIdIndexBits) - 1);
        if (relative >> kIdIndexBits != writer.idTag_ || index >= writer.spans_.size()) return fail();
        const auto& span = writer.spans_[static_cast<size_t>(index)];
        const auto rawText = element.Attribute("binSizeRaw");
        if (span.size != *size || !rawText || ParseUInt64(*rawText) != span.size ||
            element.AttributeInt32("bCompressed") != 0) {
          return fail();
        }
        chunk = {span.bytes, span.size};
      } else {
        const auto stored = std::lower_bound(writer.stored_.begin(), writer.stored_.end(), *id,
                                             [](const SQVXmlBinaryWriter::SQVStored& entry, uint64_t offset) {
                                               return entry.offset < offset;
                                             });
        if (stored == writer.stored_.end() || stored->offset != *id || stored->size != *size) return fail();
        chunk = {writer.section_.data() + stored->offset, stored->size};
      }
      rewrites.push_back({element, *idText, BlockNumber(total)});
      chunks.push_back(chunk);
      total += chunk.size;
    }
    return true;
  }

  // The document's text with the final offsets; the ids are put back
  // afterwards. False when memory runs out (the document is then as before).
  bool Text(platform::xml::Document& document, std::string& xml) {
    const auto put = [this](bool resolved) {
      bool ok = true;
      for (SQVRewrite& r : rewrites)
        ok = r.element.SetAttribute("binOffset", resolved ? r.offset : r.id) && ok;
      return ok;
    };
    bool ok = put(true);
    if (ok) {
      try {
        xml = document.Xml();
      } catch (const std::bad_alloc&) {
        ok = false;
      }
    }
    // Same-length values: putting the ids back never needs memory.
    put(false);
    return ok;
  }
};

bool QVBuildFramedXml(std::string& out, const platform::xml::Document& document, const uint8_t* section,
                      uint64_t sectionSize) {
  if (section == nullptr) sectionSize = 0;
  if (!FrameText(out, document.Xml(), sectionSize)) {
    out.clear();
    return false;
  }
  out.append(reinterpret_cast<const char*>(section), static_cast<size_t>(sectionSize));
  return true;
}

namespace {

// Plans the blocks and frames the text; the chunks follow the frame.
int FrameWithLayout(std::string& frame, SQVXmlBlockLayout& layout, platform::xml::Document& document,
                    const SQVXmlBinaryWriter& binary, bool reserveBlocks, int32_t* error) {
  frame.clear();
  try {
    if (!layout.Plan(document.Root(), binary, error)) return -2;
    std::string xml;
    if (!layout.Text(document, xml) || !FrameText(frame, xml, reserveBlocks ? layout.total : 0)) {
      frame.clear();
      QVSetError(error, kQVErrCreateDynamicList);
      return -2;
    }
  } catch (const std::bad_alloc&) {
    frame.clear();
    QVSetError(error, kQVErrCreateDynamicList);
    return -2;
  }
  return 1;
}

}  // namespace

int QVBuildFramedXml(std::string& out, platform::xml::Document& document, const SQVXmlBinaryWriter& binary,
                     int32_t* error) {
  SQVXmlBlockLayout layout;
  if (FrameWithLayout(out, layout, document, binary, true, error) != 1) return -2;
  try {
    for (const auto& chunk : layout.chunks) {
      out.append(reinterpret_cast<const char*>(chunk.bytes), static_cast<size_t>(chunk.size));
    }
  } catch (const std::bad_alloc&) {
    out.clear();
    QVSetError(error, kQVErrCreateDynamicList);
    return -2;
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

int QVSaveXmlWithBinary(const std::filesystem::path& file, platform::xml::Document& document,
                        const SQVXmlBinaryWriter& binary, int32_t* error) {
  SQVXmlBlockLayout layout;
  std::string frame;
  if (FrameWithLayout(frame, layout, document, binary, false, error) != 1) return -2;
  // The blocks go to the file from where they are: no copy of the section.
  platform::fs::AtomicFileWriter writer;
  bool ok = writer.Open(file).Ok() && writer.Write(frame).Ok();
  for (size_t i = 0; ok && i < layout.chunks.size(); ++i) {
    ok = writer.Write(layout.chunks[i].bytes, static_cast<size_t>(layout.chunks[i].size)).Ok();
  }
  if (!ok || !writer.Commit().Ok()) {
    QVSetError(error, kQVErrCreateResource);
    return -2;
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

int QVLoadXmlWithBinary(const std::filesystem::path& file, platform::xml::Document& document,
                        SQVXmlBinaryBlockMap& map, int32_t* error) {
  document.Clear();
  map.Clear();
  std::FILE* stream = std::fopen(file.c_str(), "rb");
  if (stream == nullptr) {
    QVSetError(error, kQVErrObjectNotFound);
    return -2;
  }
  int result = -2;
  QVSetError(error, kQVErrGetData);
  CQVArrayT<char16_t> text;
  if (QVReadXmlTextFromFile(text, stream)) {
    const off_t sectionStart = ::ftello(stream);
    const std::string narrow = platform::text::Utf16ToUtf8(std::u16string_view(text.buffer, text.count));
    text.Release();
    platform::xml::LoadOptions options;
    options.maxBytes = std::max<uint64_t>(narrow.size(), 1);
    if (sectionStart >= 0 && document.LoadXml(narrow, options).Ok() &&
        map.LoadFromFile(stream, static_cast<uint64_t>(sectionStart), document.Root()) == 1) {
      result = 1;
      QVSetError(error, kQVErrNone);
    } else {
      document.Clear();
      map.Clear();
    }
  }
  std::fclose(stream);
  return result;
}

int QVLoadXmlWithBinaryFromMemory(const uint8_t* bytes, uint64_t size, platform::xml::Document& document,
                                  SQVXmlBinaryBlockMap& map, int32_t* error) {
  document.Clear();
  map.Clear();
  QVSetError(error, kQVErrGetData);
  const uint8_t* data = bytes;
  uint64_t remaining = size;
  CQVArrayT<char16_t> text;
  if (!QVReadXmlTextFromMemory(text, &data, &remaining)) return -2;
  try {
    const std::string narrow = platform::text::Utf16ToUtf8(std::u16string_view(text.buffer, text.count));
    text.Release();
    platform::xml::LoadOptions options;
    options.maxBytes = std::max<uint64_t>(narrow.size(), 1);
    if (!document.LoadXml(narrow, options).Ok() ||
        map.LoadFromMemory(data, remaining, document.Root()) != 1) {
      document.Clear();
      map.Clear();
      return -2;
    }
  } catch (const std::bad_alloc&) {
    document.Clear();
    map.Clear();
    return -2;
  }
  QVSetError(error, kQVErrNone);
  return 1;
}
