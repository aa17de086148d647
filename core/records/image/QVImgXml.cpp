// The XML forms of the image format (attributes on an element the caller
// chooses) and of a whole image buffer (the same attributes, one "data" child
// per frame whose pixels live in the file's binary section).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFormat.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"
#include "platform/xml/Node.h"

using platform::xml::Node;

namespace {

constexpr std::string_view kData = "data";

// The unsigned fields are written and read through their 32-bit signed view,
// as the stored files hold them.
int32_t SignedOf(uint32_t value) { return static_cast<int32_t>(value); }

bool WriteNumbers(const SQVImgFormat& f, Node element) {
  const std::pair<std::string_view, int32_t> numbers[] = {
      {"_Width", f.Width},
      {"_Height", f.Height},
      {"_ChnPerPx", f.ChnPerPx},
      {"_BitPerPx", f.BitPerPx},
      {"_BytPerBm", f.BytPerBm},
      {"_BytPerLn", f.BytPerLn},
      {"_PadPerLn", f.PadPerLn},
      {"_tChannel", SignedOf(f.tChannel)},
      {"_tImage", SignedOf(f.tImage)},
      {"_tOrientate", SignedOf(f.tOrientate)},
      {"_tContent", f.tContent},
      {"_tDesired", f.tDesired},
  };
  for (const auto& [name, value] : numbers) {
    if (!element.SetAttributeInt32(name, value)) return false;
  }
  return true;
}

bool WriteTime(const SQVImgFormat& f, Node element) {
  // The upper half is written signed (a negative time gives a negative
  // text), the lower half unsigned.
  const auto high = static_cast<int32_t>(f.TmPerBm >> 32);
  const auto low = static_cast<uint32_t>(static_cast<uint64_t>(f.TmPerBm) & 0xFFFFFFFFu);
  return element.SetAttributeInt32("_TmPerBmHi", high) && element.SetAttributeUInt32("_TmPerBmLo", low);
}

bool WriteName(const SQVImgFormat& f, Node element) {
  // Through UTF-16 so that bytes that are not UTF-8 cannot make the document
  // unwritable as text.
  return element.SetAttributeUtf16("_Name", platform::text::Utf8ToUtf16(platform::text::TextOf(f.Name)));
}

// The number of frames a format asks for: one for tDesired 0, none below.
int64_t ExpectedFrames(int32_t tDesired) { return tDesired == 0 ? 1 : tDesired < 0 ? 0 : tDesired; }

}  // namespace

// ---------------------------------------------------------------------------
// Format

int SQVImgFormat::WriteXml(Node element, QVImgXmlOrder order) const {
  if (!element.IsElement()) return 0;
  if (!WriteNumbers(*this, element)) return -1;
  const bool written = order == QVImgXmlOrder::kBuffer
                           ? WriteName(*this, element) && WriteTime(*this, element)
                           : WriteTime(*this, element) && WriteName(*this, element);
  return written ? 1 : -1;
}

int SQVImgFormat::ReadXml(Node element, const int32_t* /*fileVersion*/) {
  SetResetState();
  if (!element.IsElement()) return 0;
  const auto readSigned = [&](std::string_view name, int32_t& field) {
    if (const auto value = element.AttributeInt32(name)) field = *value;
  };
  const auto readUnsigned = [&](std::string_view name, uint32_t& field) {
    if (const auto value = element.AttributeInt32(name)) field = static_cast<uint32_t>(*value);
  };
  readSigned("_Width", Width);
  readSigned("_Height", Height);
  readSigned("_ChnPerPx", ChnPerPx);
  readSigned("_BitPerPx", BitPerPx);
  readSigned("_BytPerBm", BytPerBm);
  readSigned("_BytPerLn", BytPerLn);
  readSigned("_PadPerLn", PadPerLn);
  readUnsigned("_tChannel", tChannel);
  readUnsigned("_tImage", tImage);
  readUnsigned("_tOrientate", tOrientate);
  readSigned("_tContent", tContent);
  readSigned("_tDesired", tDesired);
  const uint64_t high = element.AttributeUInt32("_TmPerBmHi").value_or(0);
  const uint64_t low = element.AttributeUInt32("_TmPerBmLo").value_or(0);
  TmPerBm = static_cast<int64_t>(high << 32 | low);
  if (const auto name = element.AttributeUtf16("_Name")) platform::text::CopyText(Name, *name);
  return 1;
}

// ---------------------------------------------------------------------------
// Buffer

int SQVImgBuffer::WriteXml(Node element, SQVXmlBinaryWriter* writer) const {
  if (!element.IsElement() || writer == nullptr) return 0;
  if (fmt.WriteXml(element, QVImgXmlOrder::kBuffer) != 1) return -1;
  for (const SQVImgFrame* frame : frames) {
    const bool hasData = frame != nullptr && frame->pData != nullptr && frame->qBytes != 0;
    // The block is a reference to the frame's own pixels, resolved when the
    // document is written: the frame must not change or go before that.
    Node data;
    if (QVWriteXmlBinaryBlock(&data, element, writer, hasData ? frame->pData : nullptr,
                              hasData ? frame->qBytes : 0) != 1) {
      return -1;
    }
    if (!hasData) continue;
    if (!data.SetAttributeInt32("bFilled", frame->tFill == 1 ? 1 : 0) ||
        !data.SetAttributeInt32("tData", frame->iFrameNo)) {
      return -1;
    }
  }
  return 1;
}

int SQVImgBuffer::ReadXml(Node element, const SQVXmlBinaryBlockMap& map, const int32_t* fileVersion) {
  Reset();
  try {
    SQVImgFormat format;
    if (format.ReadXml(element, fileVersion) != 1) return -1;
    int64_t children = 0;
    for ([[maybe_unused]] Node child : element.ChildElements(kData)) ++children;

    const int64_t expected = ExpectedFrames(format.tDesired);
    if (children == 0 || children != expected) {
      // Nothing of an invalid format is used: the buffer stays empty.
      if (format.IsValid() == 0) return 1;
      if (children != expected) {
        LogPrintf(0, 1, "Image buffer \"%s\": %lld data elements for %lld frames; its frames are not read.",
                  format.Name, static_cast<long long>(children), static_cast<long long>(expected));
      }
      if (format.IsConsistent() == 0) return -1;
      const int32_t elementDesired = format.tDesired;
      format.tDesired = -1;
      if (Create(&format, 1) != 1) {
        Reset();
        return -1;
      }
      if (elementDesired >= 0) fmt.tDesired = 0;
      return 1;
    }

    // Every field that row walks trust must be what the size and type derive
    // before a frame is made from them.
    if (format.IsConsistent() == 0) return -1;
    // The slots are made first, empty; a frame is allocated only when its
    // child comes to be read, so memory follows the blocks actually read.
    fmt = format;
    if (frames.SetCount(static_cast<uint64_t>(children)) != 1) {
      Reset();
      return -1;
    }
    for (SQVImgFrame*& slot : frames) slot = nullptr;
    const auto frameBytes = static_cast<uint32_t>(format.BytPerBm);
    const auto rows = static_cast<uint32_t>(format.Height);
    uint64_t index = 0;
    for (Node child : element.ChildElements(kData)) {
      SQVImgFrame* frame = SQVImgFrame::New();
      if (frame == nullptr || frame->Alloc(frameBytes, rows, 0) != 1) {
        SQVImgFrame::Delete(frame);
        Reset();
        return -1;
      }
      frames[index++] = frame;
      uint64_t read = 0;
      int32_t error = kQVErrNone;
      QVReadXmlBinaryBlock(&read, frame->pData, frameBytes, map, child, fileVersion, &error);
      if (error == kQVErrGetData) {
        // A block that cannot be had costs only its own frame.
        SQVImgFrame::Delete(frame);
        frames[index - 1] = nullptr;
        continue;
      }
      if (read != frameBytes) {
        Reset();
        return -1;
      }
      const std::optional<int32_t> filled = child.AttributeInt32("bFilled");
      frame->tFill = filled.has_value() && *filled == 0 ? 0 : 1;
      frame->iFrameNo = child.AttributeInt32("tData").value_or(0);
    }
    iCurrent = fmt.tDesired == 0 || fmt.tDesired == 1 ? 0 : -1;
    return 1;
  } catch (...) {
    Reset();
    throw;
  }
}
