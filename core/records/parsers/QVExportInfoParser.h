#pragma once
// The export information cache QVExportInfoCache.ini: per requesting source
// (core, front end, network client, process, project designer) the
// calibration parts exported for it, with their files and displays, so a
// later export or conversion finds the output of an earlier one. Also the
// default name of an export the user did not name.

#include <cstdint>
#include <ctime>

#include "core/records/params/QVExportInfo.h"
#include "core/records/parsers/QVParserBase.h"
#include "core/runtime/formats/QVXmlValues.h"

class CQVSWS_ExportInfoParser final : public CQVSWS_NoPlaceholder_FileParser {
 public:
  // The sources, each with its parts.
  SQVExportInfoSrc* first = nullptr;
  SQVExportInfoSrc* last = nullptr;
  int32_t count = 0;

  CQVSWS_ExportInfoParser() noexcept { tKind = kQVParserExportInfo; }
  ~CQVSWS_ExportInfoParser() override { FreeSources(); }

  // Every source freed, the base cleared.
  void Clear() override;
  void Release() override;
  // Header form A, every valid source that has parts with the parts that
  // have a core, a desc and files, the closing line; a parser not loaded
  // writes the frame only. 1; 0 with the text emptied when it cannot grow.
  int WriteText(CQVTextArray* text) override;
  // 1 loaded; 0 with 5, 48 or 75; 0 with error 0 and the parser cleared for
  // a malformed source (tSrc missing or above 4, id or idString missing or
  // not fitting, an invalid source) or a part the reader fails on. Sources
  // left without parts are dropped.
  int Load(const char* path, int32_t* error) override;

  // The first listed source that matches: valid, the same kind, and for
  // core the same id, for network and project designer the same id and
  // text; front end and process match any. 1 with it; 0 with null (also for
  // a wanted source that is not valid).
  int FindSource(const SQVDataSource& wanted, SQVExportInfoSrc** found) const;
  // Takes a heap source at the tail. False for null.
  bool AppendSource(SQVExportInfoSrc* source);
  // Every source reset and freed, the list empty.
  void FreeSources();

  // The name of an export the user did not name, into buffer (260 bytes):
  // the branding library's prefix when it gives one; else the file name of
  // the last setup file the core was asked for, without its extension
  // (only when the name is longer than 4 and its fourth character from the
  // end is a point); else "QVExport_yymmdd_hhmmss" of the local time, or of
  // localTime when given. 1 (error 0); 0 with error 5 for a null buffer.
  static int GetDefaultExportFileName(char* buffer, int32_t* error, uint32_t timeoutMs,
                                      const std::tm* localTime = nullptr);
};
