#pragma once
// The project designer's validation patterns, compiled once when the core
// library is initialised: five regular expressions, each for narrow and for
// wide text. A stand-in until the project designer exists; it keeps the
// designer's entry points so that code can already check names and addresses.

#include <string_view>

enum class QVValidationPattern : int {
  kValidFileName = 0,  // usable file name, no reserved device name, no reserved characters
  kBadFileName,        // two blanks or dots in a row, trailing blank or dot, leading blank
  kValidPath,          // usable path
  kBadPath,            // badly formed path
  kIPv4Address,        // dotted IPv4 address
  kCount,
};

// Compiles the patterns that are still empty; one that fails to compile stays
// empty without an error. Returns 1.
int QVCompileValidationPatterns();
// Forgets the compiled patterns (library release).
void QVClearValidationPatterns();

// Whether the text matches (a search: the patterns carry their own anchors).
// False when the pattern is empty.
bool QVMatchValidationPattern(QVValidationPattern pattern, std::string_view text);
bool QVMatchValidationPatternW(QVValidationPattern pattern, std::u16string_view text);
