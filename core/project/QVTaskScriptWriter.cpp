#include "core/project/QVTaskScriptWriter.h"
#include "core/runtime/base/QVErrorTexts.h"

#include <new>

int SQVTaskScriptWriter::AppendHeader(const SQVProject* project, int32_t kind, int32_t first, int32_t second,
                                      int32_t* error) {
  (void)kind;
  (void)first;
  (void)second;
  if (project != nullptr) {
    QVSetError(error, kQVErrParamMismatch);
    return -2;
  }
  try {
    text += "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n";
    text += "<Qelvar>\r\n";
    text += "  <File version=\"1.0.0\" build=\"11064\" />\r\n";
  } catch (const std::bad_alloc&) {
    QVSetError(error, kQVErrCreateDynamicList);
    return -1;
  }
  QVSetError(error, kQVErrNone);
  return 1;
}
