#include "core/records/parsers/QVParserBase.h"

#include <cstdarg>
#include <cstring>
#include <new>

#include "core/runtime/base/QVErrorCodes.h"
#include "platform/fs/AtomicFile.h"
#include "platform/text/Format.h"
#include "platform/text/Utf.h"
#include "platform/text/VariantConvert.h"
#include "platform/xml/Escape.h"

namespace pt = platform::text;
namespace px = platform::xml;

namespace {

void SetError(int32_t* error, int32_t code) {
  if (error != nullptr) *error = code;
}

}  // namespace

std::string_view QVTextOf(const CQVTextArray& text) noexcept {
  if (text.buffer == nullptr) return {};
  const uint64_t n = std::min(text.count, text.capacity);
  const void* nul = std::memchr(text.buffer, '\0', static_cast<size_t>(n));
  return {text.buffer, nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text.buffer)
                                      : static_cast<size_t>(n)};
}

CQVTextBuilder::CQVTextBuilder(CQVTextArray& text, uint64_t step) noexcept : text_(text), step_(step) {
  text_.count = 0;
}

int CQVTextBuilder::Append(std::string_view line) noexcept {
  const uint64_t needed = length_ + line.size();
  if (needed >= text_.count) {
    const uint64_t count = text_.count + std::max<uint64_t>(line.size() + 1, step_);
    if (text_.capacity < count && text_.SetCapacity(count + 5, true) != 1) return 0;
    text_.count = count;
  }
  std::memcpy(text_.buffer + length_, line.data(), line.size());
  length_ = needed;
  text_.buffer[length_] = '\0';
  return 1;
}

int CQVTextBuilder::AppendFormat(const char* format, ...) noexcept {
  try {
    va_list args;
    va_start(args, format);
    const std::string line = pt::FormatV(format, args);
    va_end(args);
    return Append(line);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

std::string QVEscapeAttr(std::string_view text) { return px::EscapeAttributeText(text); }
std::string QVEscapeAttr(std::u16string_view text) { return px::EscapeAttributeText(text); }

int QVAppendHeaderFormA(CQVTextBuilder& text) noexcept {
  return text.AppendFormat(
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Qelvar>\n  <File version=\"1.0.0\" build=\"%.1u\"/>\n\n",
      kQVDefinitionFileBuild);
}

int QVAppendHeaderFormB(CQVTextBuilder& text, const char* encoding, const char* version) noexcept {
  return text.AppendFormat("<?xml version=\"1.0\" encoding=\"%s\"?>%s<Qelvar>%s  <File version=\"%s\" build=\"%.0i\" />%s",
                           encoding, "\n", "\n", version, static_cast<int32_t>(kQVDefinitionFileBuild), "\n");
}

int QVAppendClosingLine(CQVTextBuilder& text) noexcept { return text.Append("</Qelvar>\n"); }

int QVReadNarrowAttr(px::Node node, std::string_view name, char* field, size_t capacity) {
  if (field == nullptr || capacity == 0) return 0;
  std::memset(field, 0, capacity);
  const std::optional<std::string> value = node.Attribute(name);
  if (!value || value->size() >= capacity) return 0;
  std::memcpy(field, value->data(), value->size());
  return 1;
}

int QVReadWideAttr(px::Node node, std::string_view name, char16_t* field, size_t capacity) {
  if (field == nullptr || capacity == 0) return 0;
  std::memset(field, 0, capacity * sizeof(char16_t));
  const std::optional<std::string> value = node.Attribute(name);
  if (!value) return 0;
  const std::u16string wide = pt::Utf8OrLatin1ToUtf16(*value);
  if (wide.size() >= capacity) return 0;
  std::memcpy(field, wide.data(), wide.size() * sizeof(char16_t));
  return 1;
}

std::optional<int32_t> QVReadIntAttr(px::Node node, std::string_view name) {
  const std::optional<std::string> value = node.Attribute(name);
  return value ? pt::VariantToInt32(std::string_view(*value)) : std::nullopt;
}

std::optional<uint32_t> QVReadUIntAttr(px::Node node, std::string_view name) {
  const std::optional<std::string> value = node.Attribute(name);
  return value ? pt::VariantToUInt32(std::string_view(*value)) : std::nullopt;
}

std::optional<float> QVReadFloatAttr(px::Node node, std::string_view name) {
  const std::optional<std::string> value = node.Attribute(name);
  return value ? pt::VariantToFloat(std::string_view(*value)) : std::nullopt;
}

std::optional<double> QVReadDoubleAttr(px::Node node, std::string_view name) {
  const std::optional<std::string> value = node.Attribute(name);
  return value ? pt::VariantToDouble(std::string_view(*value)) : std::nullopt;
}

bool QVSameWord(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------

CQVSWS_INI_FileParserBase::~CQVSWS_INI_FileParserBase() { ClearBase(); }

void CQVSWS_INI_FileParserBase::ClearBase() noexcept {
  bLoaded = 0;
  std::memset(strFileName, 0, sizeof strFileName);
  fContent = 0;
  std::memset(fileVersion_, 0, sizeof fileVersion_);
}

void CQVSWS_INI_FileParserBase::Clear() { ClearBase(); }

void CQVSWS_INI_FileParserBase::Release() { Clear(); }

bool CQVSWS_INI_FileParserBase::IsLoaded() const { return bLoaded != 0; }

int CQVSWS_INI_FileParserBase::SetFileName(const char* path, int32_t* error) {
  Clear();
  if (path == nullptr || path[0] == '\0' || std::strlen(path) >= sizeof strFileName) {
    SetError(error, kQVErrParamMissing);
    return 0;
  }
  std::memcpy(strFileName, path, std::strlen(path));
  SetError(error, kQVErrNone);
  return 1;
}

int CQVSWS_INI_FileParserBase::WriteText(CQVTextArray* text) {
  if (text != nullptr) text->count = 0;
  return 0;
}

int CQVSWS_INI_FileParserBase::ParseText(const char*, int32_t* error) {
  SetError(error, kQVErrSetMode);
  return 0;
}

int CQVSWS_INI_FileParserBase::ResolvePlaceholder(const void** value, const char*, size_t) {
  if (value != nullptr) *value = nullptr;
  return 0;
}

int CQVSWS_INI_FileParserBase::CreateXmlDocument(std::unique_ptr<px::Document>* document, int32_t* error) {
  if (document == nullptr) {
    SetError(error, kQVErrInitObject);
    return 0;
  }
  if (*document != nullptr) {
    SetError(error, kQVErrAlreadyExists);
    return 1;
  }
  document->reset(new (std::nothrow) px::Document());
  if (*document == nullptr) {
    SetError(error, kQVErrInitObject);
    return 0;
  }
  SetError(error, kQVErrNone);
  return 1;
}

int CQVSWS_INI_FileParserBase::LoadFrame(const char* path, std::unique_ptr<px::Document>* document,
                                         int32_t* error) {
  // SetFileName clears through the subclass's Clear and checks the path.
  if (SetFileName(path, error) != 1) return 0;
  if (CreateXmlDocument(document, error) != 1) return 0;
  try {
    if (!(*document)->Load(std::filesystem::path(strFileName))) {
      document->reset();
      SetError(error, kQVErrGetData);
      return 0;
    }
    if (const px::Node file = (*document)->SelectSingleNode("Qelvar/File")) {
      // A version text longer than its 31 characters counts as missing.
      const std::optional<std::string> version = file.Attribute("version");
      if (version && version->size() < kQVFileVersionChars) {
        std::string_view rest = *version;
        for (int i = 0; i < 3 && !rest.empty(); ++i) {
          const size_t dot = rest.find('.');
          const std::string part(rest.substr(0, dot));
          fileVersion_[i] = std::atoi(part.c_str());
          rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
        }
      }
      fileVersion_[3] = QVReadIntAttr(file, "build").value_or(0);
    }
  } catch (const std::bad_alloc&) {
    document->reset();
    SetError(error, kQVErrGetData);
    return 0;
  }
  SetError(error, kQVErrNone);
  return 1;
}

int CQVSWS_NoPlaceholder_FileParser::ResolvePlaceholder(const void** value, const char*, size_t) {
  if (value != nullptr) *value = nullptr;
  return 0;
}

int QVSaveParserFile(CQVSWS_INI_FileParserBase* parser, const char* path, bool crlf, int32_t* error) {
  if (parser == nullptr || path == nullptr || path[0] == '\0') {
    SetError(error, kQVErrParamMissing);
    return 0;
  }
  try {
    CQVTextArray text;
    // Anything but 1, a partial text included, is never written.
    if (parser->WriteText(&text) != 1) {
      SetError(error, kQVErrSetData);
      return 0;
    }
    const std::string_view body = QVTextOf(text);
    std::string bytes;
    if (crlf) {
      bytes.reserve(body.size() + body.size() / 32);
      for (const char c : body) {
        if (c == '\n') bytes += '\r';
        bytes += c;
      }
    } else {
      bytes.assign(body);
    }
    if (!platform::fs::WriteFileAtomic(std::filesystem::path(path), bytes)) {
      SetError(error, kQVErrSaveToFile);
      return 0;
    }
  } catch (const std::bad_alloc&) {
    SetError(error, kQVErrSetData);
    return 0;
  }
  SetError(error, kQVErrNone);
  return 1;
}
