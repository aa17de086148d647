#pragma once
// Outcome of loading or saving an XML document. Nothing in this layer throws
// across its interface: a failure comes back as a status that says what
// failed and why, and for a document that is not well-formed also where.
//
// A parse error carries the three parts the settings reader shows to the
// user ("<reason> at <file> at line <n>" and the offending line below it);
// formatting them is the caller's business.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::xml {

enum class XmlError : int32_t {
  kNone = 0,
  kParse,            // the text is not a well-formed document; line, column, sourceLine set
  kTooLarge,         // the input is above the caller's size limit; nothing was parsed
  kIo,               // a file could not be read or written; osError set
  kOutOfMemory,      // the document did not fit in memory
  kInvalidArgument,  // a path expression this layer does not support
};

struct XmlStatus {
  XmlError error = XmlError::kNone;
  std::string reason;  // empty on success
  // Parse errors (and invalid paths): 1-based line and byte column of the
  // position the parser stopped at; 0 when the failure has no position.
  int32_t line = 0;
  int32_t column = 0;
  // Parse errors: the text of that line without its line end, at most
  // kMaxSourceLine bytes of it.
  std::string sourceLine;
  int osError = 0;  // errno of a file failure; 0 otherwise

  static constexpr size_t kMaxSourceLine = 4096;

  bool Ok() const noexcept { return error == XmlError::kNone; }
  explicit operator bool() const noexcept { return Ok(); }
};

}  // namespace platform::xml
