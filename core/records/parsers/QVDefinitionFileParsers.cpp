#include "core/records/parsers/QVDefinitionFileParsers.h"

#include <string>

#include "core/runtime/base/QVErrorCodes.h"

int CQVSWS_INI_FileParserBase::Load(const std::filesystem::path& path, int32_t* error) {
  (void)path;
  loaded_ = 0;
  if (error != nullptr) *error = kQVErrObjectNotFound;
  return 0;
}

int CQVSWS_INI_FileParserBase::WriteText(std::string* text) {
  if (text != nullptr) text->clear();
  return 0;
}
