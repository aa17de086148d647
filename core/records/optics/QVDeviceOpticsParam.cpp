#include "core/records/optics/QVDeviceOpticsParam.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "core/runtime/base/QVLogFile.h"
#include "core/runtime/formats/QVFileHelpers.h"
#include "platform/fs/FileFacts.h"
#include "platform/text/FixedText.h"

using platform::text::TextOf;
using platform::xml::Node;

namespace {

// A name can be used when the file opens for reading and is not a folder.
bool IsReadableFile(std::string_view name) {
  const auto facts = platform::fs::GetReadableFileFacts(std::string(name));
  return facts.Ok() && !facts.value.IsFolder();
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

// The leading integer of a line as C's integer conversion sees it (blanks,
// a sign, digits; the rest ignored); false when there is none or it does not
// fit.
bool LeadingInt(std::string_view text, int32_t* out) {
  text = SkipBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto r = std::from_chars(text.data(), text.data() + text.size(), *out);
  return r.ec == std::errc();
}

// The leading number of a value token (blanks and a '+' allowed before it,
// anything after it ignored); false when there is none or it is not finite.
bool LeadingDouble(std::string_view text, double* out) {
  text = SkipBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto r = std::from_chars(text.data(), text.data() + text.size(), *out);
  return r.ec == std::errc() && std::isfinite(*out);
}

// Lines of a text separated by LF; a last line without LF counts, an empty
// remainder after the last LF does not.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}

  bool Next(std::string_view* line) {
    if (pos_ >= text_.size()) return false;
    const size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) {
      *line = text_.substr(pos_);
      pos_ = text_.size();
    } else {
      *line = text_.substr(pos_, end - pos_);
      pos_ = end + 1;
    }
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// A header line: at least three characters and the expected number.
bool HeaderMatches(Lines& lines, int32_t expected) {
  std::string_view line;
  int32_t value = 0;
  return lines.Next(&line) && line.size() >= 3 && LeadingInt(line, &value) && value == expected;
}

// Longest content a file of W x H values can have: the two header lines and
// per row W values of "%1.9f " with room to spare, and CR LF.
constexpr uint64_t kHeaderBytes = 128;
constexpr uint64_t kBytesPerValue = 24;

// The map can be used as it is: W x H float samples, at least three
// channels, a consistent format and a first frame that holds them.
bool IsUsableMap(const SQVImgBuffer& map, int32_t W, int32_t H) {
  const SQVImgFormat& f = map.fmt;
  const SQVImgFrame* frame = map.GetFrame(0);
  return f.Width == W && f.Height == H && f.tChannel == kQVChnF32 && f.ChnPerPx >= 3 &&
         f.IsConsistent() == 1 && frame != nullptr && frame->IsAllocated() == 1 &&
         frame->qBytes >= static_cast<uint32_t>(f.BytPerBm) && frame->qRows >= static_cast<uint32_t>(H);
}

void AddToSample(uint8_t* pixel, int channel, double value, bool replace) {
  float sample = 0.0f;
  uint8_t* at = pixel + static_cast<size_t>(channel) * sizeof(float);
  std::memcpy(&sample, at, sizeof sample);
  sample = replace ? static_cast<float>(value) : static_cast<float>(sample + value);
  std::memcpy(at, &sample, sizeof sample);
}

}  // namespace

void SQVExternParameter::TerminateNames() noexcept {
  PoseFile[kQVExternNameChars - 1] = '\0';
  IntrinsicFile[kQVExternNameChars - 1] = '\0';
  DisplacementFileX[kQVExternNameChars - 1] = '\0';
  DisplacementFileY[kQVExternNameChars - 1] = '\0';
}

int32_t SQVExternParameter::CheckFiles() noexcept {
  struct Named {
    char* name;
    const char* what;
  } const names[] = {{PoseFile, "pose file"},
                     {IntrinsicFile, "intrinsics file"},
                     {DisplacementFileX, "x displacement file"},
                     {DisplacementFileY, "y displacement file"}};
  int32_t result = 1;
  for (const Named& n : names) {
    const std::string_view name(n.name, platform::text::BoundedLength(n.name, kQVExternNameChars));
    if (name.empty()) continue;
    bool readable = false;
    try {
      readable = IsReadableFile(name);
    } catch (...) {
      readable = false;
    }
    if (readable) continue;
    LogPrintf(0, 1, "Device parameters: the %s \"%.*s\" cannot be read; its name is dropped.", n.what,
              static_cast<int>(name.size()), name.data());
    std::memset(n.name, 0, kQVExternNameChars);
    result = 0;
  }
  return result;
}

int32_t QVWriteExtendedParameterXml(const SQVExtendedParameter& record, Node parent) {
  if (!parent) return 0;
  Node element = parent.AppendElement("ExtendedParameter");
  if (!element || !element.SetAttributeInt32("fParam", record.fParam)) return -1;
  if ((record.fParam & kQVExtParamImageCenter) != 0) {
    Node center = element.AppendElement("ImageCenter");
    if (!center || !center.SetAttributeDouble("X", record.ImageCenter.X) ||
        !center.SetAttributeDouble("Y", record.ImageCenter.Y)) {
      return -1;
    }
  }
  if ((record.fParam & kQVExtParamDevicePos) != 0) {
    Node pos = element.AppendElement("DevicePos");
    if (!pos || !pos.SetAttributeDouble("Z", record.DevicePos.Z)) return -1;
  }
  return 1;
}

int32_t QVWriteExternParameterXml(const SQVExternParameter& record, Node parent) {
  if (!parent) return 0;
  Node element = parent.AppendElement("ExternParameter");
  if (!element || !element.SetAttributeInt32("fExtParam", record.fExtParam)) return -1;
  auto named = [&](const char* name, std::string_view value) {
    if (value.empty()) return true;
    Node child = element.AppendElement(name);
    return child && child.SetAttribute("name", value);
  };
  if (!named("PoseFile", TextOf(record.PoseFile)) || !named("IntrinsicFile", TextOf(record.IntrinsicFile))) {
    return -1;
  }
  const std::string_view x = TextOf(record.DisplacementFileX);
  const std::string_view y = TextOf(record.DisplacementFileY);
  if (!x.empty() || !y.empty()) {
    Node displacement = element.AppendElement("DisplacementFile");
    if (!displacement || !displacement.SetAttribute("X", x) || !displacement.SetAttribute("Y", y)) return -1;
  }
  return 1;
}

int32_t QVReadDisplacementFile(const SQVExternParameter& record, SQVImgBuffer& map, int32_t W, int32_t H,
                               int32_t xFile, int32_t fill, uint32_t flags) {
  if (W < 1 || H < 1) return 0;
  // A map of that size must be possible at all (three floats per pixel in
  // one frame); that also keeps the file bound below in range.
  const uint64_t pixels = static_cast<uint64_t>(W) * static_cast<uint64_t>(H);
  if (pixels > static_cast<uint64_t>(INT32_MAX) / 12) return 0;
  const std::string_view name =
      xFile != 0 ? TextOf(record.DisplacementFileX) : TextOf(record.DisplacementFileY);
  if (name.empty()) return 0;
  const uint64_t maxBytes =
      kHeaderBytes + static_cast<uint64_t>(H) * (static_cast<uint64_t>(W) * kBytesPerValue + 2);
  CQVArrayT<uint8_t> bytes;
  if (QVReadFileToBuffer(bytes, std::string(name).c_str(), 1, maxBytes) != 1) return 0;
  Lines lines(std::string_view(reinterpret_cast<const char*>(bytes.buffer), bytes.count));
  if (!HeaderMatches(lines, W) || !HeaderMatches(lines, H)) return 0;

  std::string_view line;
  if (fill == 0) {
    for (int32_t y = 0; y < H; ++y) {
      if (!lines.Next(&line)) return 0;
    }
    return 1;
  }

  if (!IsUsableMap(map, W, H)) {
    SQVImgFormat format;
    if (format.Init(W, H, kQVImgFloatBGR, nullptr, 0, 0, 0, 0) != 1 || map.Create(&format, 1) != 1 ||
        !IsUsableMap(map, W, H)) {
      return 0;
    }
  }
  SQVImgFrame* frame = map.GetFrame(0);
  const size_t stride = static_cast<size_t>(map.fmt.BytPerLn);
  const size_t pixelBytes = static_cast<size_t>(map.fmt.ChnPerPx) * sizeof(float);
  const bool flip = (flags & kQVDisplacementFlipY) != 0;

  for (int32_t y = 0; y < H; ++y) {
    if (!lines.Next(&line)) return 0;
    if (line.size() <= 1) continue;
    uint8_t* row = frame->pData + static_cast<size_t>(y) * stride;
    size_t pos = 0;
    for (int32_t x = 0; x < W && pos <= line.size(); ++x) {
      const size_t space = line.find(' ', pos);
      const size_t end = space == std::string_view::npos ? line.size() : space;
      const std::string_view token = line.substr(pos, end - pos);
      pos = end + 1;
      double v = 0.0;
      if (token.size() < 2 || !LeadingDouble(token, &v) || std::fabs(v + 1.0) < 1e-7) continue;
      uint8_t* pixel = row + static_cast<size_t>(x) * pixelBytes;
      if (xFile != 0) {
        AddToSample(pixel, 0, v * W - x, true);
      } else {
        AddToSample(pixel, 1, (flip ? H - v * H : v * H) - y, true);
      }
      AddToSample(pixel, 2, 1.0, false);
    }
  }
  frame->tFill = 1;
  return 1;
}
