#include "core/records/parsers/QVDefinitionFileParsers.h"

#include "core/runtime/base/QVErrorCodes.h"

namespace {

int FindsNothing(CQVSWS_INI_FileParserBase& parser, int32_t* error) {
  parser.Clear();
  if (error != nullptr) *error = kQVErrObjectNotFound;
  return 0;
}

}  // namespace

int CQVSWS_ParamCache_FileParser::Load(const char*, int32_t* error) { return FindsNothing(*this, error); }
