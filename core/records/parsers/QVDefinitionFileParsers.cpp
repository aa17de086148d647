#include "core/records/parsers/QVDefinitionFileParsers.h"
