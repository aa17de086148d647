#pragma once
// Attribute values for XML written from text templates. A name that holds
// '"', '&' or '<' would otherwise end the attribute early or break the file
// for every reader; plain names come out unchanged.

#include <string>
#include <string_view>

namespace platform::xml {

// '&' '<' '>' '"' as entity references; everything else as it is.
std::string EscapeAttribute(std::string_view text);
// The same for UTF-16 text, written as UTF-8.
std::string EscapeAttribute(std::u16string_view text);

// Only '&', '<' and '"' as entity references, '>' stays as it is: the form
// of the core's definition and cache files, whose bytes other machines
// compare and read. Enough for any value inside double quotes.
std::string EscapeAttributeText(std::string_view text);
// The same for UTF-16 text, written as UTF-8.
std::string EscapeAttributeText(std::u16string_view text);

}  // namespace platform::xml
