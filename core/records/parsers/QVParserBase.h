#pragma once
// The base of every definition- and cache-file parser of the core, the text
// buffer their writers build files in, and the XML file frame they share:
//
//   <?xml version="1.0" encoding="ISO-8859-1"?>
//   <Qelvar>
//     <File version="1.0.0" build="11064"/>
//
//     ...content, two spaces of indentation per level...
//   </Qelvar>
//
// Readers accept any version and build and a file without File.
//
// Text. Narrow fields (paths, core names, descriptions) hold our narrow
// text, UTF-8, and are written and read back as bytes whatever encoding the
// file declares. Wide fields (display names, hardware ids) are written as
// UTF-8; read back, bytes that are not UTF-8 (a file written on Windows with
// cp1252 names) are taken one by one as Latin-1. A text that does not fit
// its field counts as missing: a required field then fails its element, an
// optional one stays empty. Fields are never cut.
//
// Numbers are written and read in the C form whatever the process locale.
// Attribute values escape '&', '<' and '"' only.
//
// A parser has no lock: its owner serialises the calls.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/runtime/base/QVArray.h"
#include "platform/text/FixedText.h"
#include "platform/xml/Document.h"
#include "platform/xml/Node.h"

// Kind codes of the parsers.
inline constexpr uint32_t kQVParserVIZI = 1;
inline constexpr uint32_t kQVParserMRD = 2;
inline constexpr uint32_t kQVParserNamedParam = 3;
inline constexpr uint32_t kQVParserSurfaceDef = 5;
inline constexpr uint32_t kQVParserManualMPPreset = 8;
inline constexpr uint32_t kQVParserArucoIntrinsic = 10;
inline constexpr uint32_t kQVParserDeviceParamCache = 11;
inline constexpr uint32_t kQVParserParamCache = 12;
inline constexpr uint32_t kQVParserExportInfo = 13;

inline constexpr uint32_t kQVDefinitionFileBuild = 11064;
inline constexpr size_t kQVParserPathChars = 260;
inline constexpr size_t kQVParserNameChars = 72;
inline constexpr size_t kQVFileVersionChars = 32;

// Steps by which the writers grow their text.
inline constexpr uint64_t kQVTextStep = 1024;
inline constexpr uint64_t kQVTextStepLong = 3072;

// ---------------------------------------------------------------------------
// The text buffer: a 1-byte array holding one NUL-terminated text. Its
// count is the reserved length, not the string length; the text ends at its
// first NUL.

using CQVTextArray = CQVArrayT<char>;

// The text of the buffer: up to the first NUL within count.
std::string_view QVTextOf(const CQVTextArray& text) noexcept;

// Appends lines to a text buffer. Starting empties it (count 0). When the
// text plus a line reaches the count, the count rises by the larger of the
// line length plus one and the step, the capacity following to the new
// count plus 5 when short; the line is then copied with its NUL behind the
// text. The builder remembers the text's length, so appending does not
// measure the whole text again.
class CQVTextBuilder {
 public:
  CQVTextBuilder(CQVTextArray& text, uint64_t step) noexcept;

  // 1 appended; 0 when the buffer cannot grow (text unchanged).
  int Append(std::string_view line) noexcept;
  // The line formatted in the core's printf dialect, in the C locale.
  int AppendFormat(const char* format, ...) noexcept;
  uint64_t Length() const noexcept { return length_; }

 private:
  CQVTextArray& text_;
  uint64_t step_;
  uint64_t length_ = 0;
};

// Attribute value texts: '&', '<' and '"' escaped. Wide texts as UTF-8.
std::string QVEscapeAttr(std::string_view text);
std::string QVEscapeAttr(std::u16string_view text);
template <size_t N>
std::string QVEscapeAttr(const char (&field)[N]) {
  return QVEscapeAttr(platform::text::TextOf(field));
}
template <size_t N>
std::string QVEscapeAttr(const char16_t (&field)[N]) {
  return QVEscapeAttr(platform::text::TextOf(field));
}

// The frame as written. Form A (surface definitions, export information):
// version 1.0.0, build 11064, no blank before "/>", an empty line behind.
// Form B (marker and model rendering files): the given encoding and
// version, a blank before "/>", no empty line. 1; 0 when the text cannot grow.
int QVAppendHeaderFormA(CQVTextBuilder& text) noexcept;
int QVAppendHeaderFormB(CQVTextBuilder& text, const char* encoding, const char* version) noexcept;
int QVAppendClosingLine(CQVTextBuilder& text) noexcept;

// ---------------------------------------------------------------------------
// Attribute reading, shared by every parser.

// Copies a present attribute whole into a narrow field of capacity bytes
// (the text must be shorter than capacity). 1 copied; 0 absent or too long,
// the field then emptied.
int QVReadNarrowAttr(platform::xml::Node node, std::string_view name, char* field, size_t capacity);
template <size_t N>
int QVReadNarrowAttr(platform::xml::Node node, std::string_view name, char (&field)[N]) {
  return QVReadNarrowAttr(node, name, field, N);
}
// The same for a wide field of capacity UTF-16 units.
int QVReadWideAttr(platform::xml::Node node, std::string_view name, char16_t* field, size_t capacity);
template <size_t N>
int QVReadWideAttr(platform::xml::Node node, std::string_view name, char16_t (&field)[N]) {
  return QVReadWideAttr(node, name, field, N);
}
// Numbers: absent or not converting is nullopt. Reals accept the fixed and
// the exponent forms with '.' as decimal point, whatever the locale.
std::optional<int32_t> QVReadIntAttr(platform::xml::Node node, std::string_view name);
std::optional<uint32_t> QVReadUIntAttr(platform::xml::Node node, std::string_view name);
std::optional<float> QVReadFloatAttr(platform::xml::Node node, std::string_view name);
std::optional<double> QVReadDoubleAttr(platform::xml::Node node, std::string_view name);
// Case-insensitive comparison of ASCII words (enumeration values).
bool QVSameWord(std::string_view a, std::string_view b) noexcept;

// ---------------------------------------------------------------------------

class CQVSWS_INI_FileParserBase {
 public:
  // Fields in the system's order.
  uint32_t tKind = 0;
  int32_t bLoaded = 0;
  // No COM here: always 0.
  uint32_t bComInitialised = 0;
  char strFileName[kQVParserPathChars] = {};
  uint32_t fContent = 0;
  char strName[kQVParserNameChars] = {};
  CQVSWS_INI_FileParserBase* pNext = nullptr;
  CQVSWS_INI_FileParserBase* pPrev = nullptr;

  CQVSWS_INI_FileParserBase() noexcept = default;
  CQVSWS_INI_FileParserBase(const CQVSWS_INI_FileParserBase&) = delete;
  CQVSWS_INI_FileParserBase& operator=(const CQVSWS_INI_FileParserBase&) = delete;

  // The slots, in order. Every error out-parameter may be null.
  virtual ~CQVSWS_INI_FileParserBase();
  // Not loaded, no file name, no content flags.
  virtual void Clear();
  // As Clear (there is no COM to give back).
  virtual void Release();
  virtual bool IsLoaded() const;
  // Clear first; 1 with the path kept (error 0); 0 with error 5 for a null
  // or empty path or one that does not fit the file name.
  virtual int SetFileName(const char* path, int32_t* error);
  // The whole file into text. The base writes nothing: 0, text empty.
  virtual int WriteText(CQVTextArray* text);
  // The base cannot parse plain text: 0, error 79.
  virtual int ParseText(const char* text, int32_t* error);
  // The named entry of a $name$ placeholder. The base resolves nothing: 0,
  // value null.
  virtual int ResolvePlaceholder(const void** value, const char* text, size_t length);
  // Loads a file; 1, or 0 with an error code.
  virtual int Load(const char* path, int32_t* error) = 0;

  // A fresh document into *document: 1 (error 0). With a document already
  // held: 1 with error 41, the document kept. 0 with error 48 when none can
  // be made.
  int CreateXmlDocument(std::unique_ptr<platform::xml::Document>* document, int32_t* error);

  // The version and build the last load found in File (zeros without).
  const int32_t* FileVersion() const noexcept { return fileVersion_; }

 protected:
  // The frame of a load: Clear, path check (5), document (48), the file
  // parsed (75), File read. 1 with the loaded document; 0 with the error.
  int LoadFrame(const char* path, std::unique_ptr<platform::xml::Document>* document, int32_t* error);
  // The base fields back to empty.
  void ClearBase() noexcept;

  int32_t fileVersion_[4] = {};
};

// The base with the one placeholder answer of the parsers that hold no
// named entries: nothing resolves, also a name enclosed in dollar signs.
class CQVSWS_NoPlaceholder_FileParser : public CQVSWS_INI_FileParserBase {
 public:
  int ResolvePlaceholder(const void** value, const char* text, size_t length) final;
};

// Writes a parser's file: WriteText, and only when it returns 1 the text
// goes to the file through the atomic writer (a failure leaves the old file
// as it was). With crlf every LF is written as CR LF, as the files the
// Windows product wrote in text mode have it. 1 written; 0 with error 5 (no
// parser or path), 74 (WriteText failed, nothing written) or 118 (the write
// failed).
int QVSaveParserFile(CQVSWS_INI_FileParserBase* parser, const char* path, bool crlf, int32_t* error);
