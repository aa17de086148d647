#pragma once
// The export definition file (QVExtCalibCommOpDef.ini, or the file a request
// names): a main task, pre-tasks run before it and transfers of what they
// produce. Front ends write these files from templates; the core only reads
// them. Failures are logged (as errors), unlike those of the other
// definition files, because the user edits these by hand.

#include <cstdint>

#include "core/records/params/QVExportTaskDef.h"
#include "platform/xml/Node.h"

// Loads the file into the set. 1 loaded (error 0). 0 otherwise, with error
// 5 (no path), 75 (unreadable or not well-formed; the set keeps what it
// had), 1 (no CalibCommerceTask), 43 (no room for the lists) or the code of
// the task or transfer that failed; from the point the file has parsed on,
// a failure leaves the set empty. The error pointer may be null.
int QVLoadExportDefinitionFile(SQVExportDefinitionSet* set, const char* path, int32_t* error);

// Reads a CalibCommerceTask or Task element into the task (reset first).
// The node handle is consumed: it is null afterwards. 1 read (error 0); 0
// with error 5 (null node), 75 (Typ or Format missing) or 79 (a name not
// in its table).
int QVReadExportTaskDef(SQVExportTaskDef* task, platform::xml::Node* node, int32_t* error);

// Reads and checks a TransferTask element (the record zeroed first); the
// node handle is consumed the same way. 1 read and suitable (error 0); 0
// with error 5 (null node), 75 (a Category attribute, no Destination, or a
// transfer the engine could not run) or 79 (a format not in the export
// formats).
int QVReadTransferTaskDef(SQVTransferTaskDef* transfer, platform::xml::Node* node, int32_t* error);
