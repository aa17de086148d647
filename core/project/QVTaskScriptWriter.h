#pragma once
// The writer of task-script files: XML text with CR LF line ends in the
// encoding the scripts declare (ISO-8859-1: narrow bytes unchanged).

#include <cstdint>
#include <string>

struct SQVProject;

struct SQVTaskScriptWriter {
  std::string text;

  // Without a project: appends the three header lines of a task-script file
  //   <?xml version="1.0" encoding="ISO-8859-1"?>
  //   <Qelvar>
  //     <File version="1.0.0" build="11064" />
  // each ended by CR LF. 1; -1 with error 43 when the text cannot grow. The
  // header of a project's script comes with the project manager: a project
  // is refused (-2, error 13).
  int AppendHeader(const SQVProject* project, int32_t kind, int32_t first, int32_t second, int32_t* error);
};
