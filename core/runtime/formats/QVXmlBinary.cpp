#include "core/runtime/formats/QVWideText.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "core/runtime/base/QVErrorTexts.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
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
  if (QVAppendXmlDataElement(owner, offset, stored, size, static_cast<int32_t>(kindUsed)).IsNull()) {
    section_.resize(offset);
    QVSetError(error, kQVErrCreateDynamicList);
    return -1;
  }
  QVSetError(error, kQVErrNone);
  return 1;
}

bool QVBuildFramedXml(std::string& out, const platform::xml::Document& document, const uint8_t* section,
                      uint64_t sectionSize) {
  out.clear();
  std::u16string wide;
  if (!Utf8ToUtf16Strict(document.Xml(), wide)) return false;
  if (section == nullptr) sectionSize = 0;
  const uint64_t length = uint64_t{wide.size()} * 2;
  out.reserve(static_cast<size_t>(kQVXmlFrameHeaderSize + length + sectionSize));
  out.resize(kQVXmlFrameHeaderSize);
  CQVByteWriter header(out.data(), out.size());
  header.WriteU8(0xFF);
  header.WriteU8(0xFE);
  header.WriteU64(length);
  for (const char16_t c : wide) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  out.append(reinterpret_cast<const char*>(section), static_cast<size_t>(sectionSize));
  return true;
}

int QVSaveXmlWithBinary(const std::filesystem::path& file, const platform::xml::Document& document,
                        const SQVXmlBinaryWriter& binary, int32_t* error) {
  std::string bytes;
  try {
    if (!QVBuildFramedXml(bytes, document, binary.Section().data(), binary.Section().size())) {
      QVSetError(error, kQVErrCreateDynamicList);
      return -2;
    }
  } catch (const std::bad_alloc&) {
    QVSetError(error, kQVErrCreateDynamicList);
    return -2;
  }
  if (!platform::fs::WriteFileAtomic(file, bytes).Ok()) {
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
