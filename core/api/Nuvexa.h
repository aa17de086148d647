#pragma once
// The exported functions of the core library Nuvexa64, for the front ends.
//
// A front end fills a SQVAppFrontendData (QVInitAppFrontendData gives what
// both front ends start from), sets its module id and its main window, and
// calls QVInit once, on its user-interface thread. QVInit answers 0 when the
// core has started, otherwise an error code whose text QVGetErrorDesc gives.
// QVTerminate brings the core down again; QVInit may then start it anew.
//
// The main window is a window id of the platform's message layer: a front end
// registers a sink (platform/messages/MessageSink.h, whose RegisterSink and
// UnregisterSink this library exports) and passes its id, and the core posts
// its notifications there. No C++ exception leaves these functions.

#include <cstddef>
#include <cstdint>

#include "core/environment/QVAppFrontendData.h"
#include "core/records/params/QVCustomResourceCtrl.h"

// Starts the core. 0 started; 5 no record or no module id; any other value is
// an error code of the core's error table.
int QVInit(QVRunTimeEnvironement::SQVAppFrontendData* data) noexcept;
// Ends every agent of the core, stops its services and logs "Nuvexa core was
// stopped". 0 stopped; 1 when the core was not running ("OK. (nothing to
// do)."); 138 when stopping failed unexpectedly.
int QVTerminate() noexcept;

// The text of an error code; codes outside the table give "Undefined error.".
const char* QVGetErrorDesc(int code);

// The core's heap: whatever the core hands out is freed with QVFreeMem.
uint8_t* QVAllocMem(size_t size) noexcept;
void QVFreeMem(void* block) noexcept;

// Control-data records (layout and type codes: core/runtime/QVGUICtrlData.h).
// Their buffers come from the core's heap and go back only through these
// functions; a caller zeroes a record before first use and calls QVDestroy
// before the record goes away.
struct SQVUMA_GUICtrlData;
enum EQVUMA_GUICtrlTyp : uint32_t;

// Gives the record the type and an init buffer of the type's fixed size (one
// of that size is reused), filled with the first min(size, length) bytes of
// data and zeros, or all zeros without data. The work buffer is not touched.
// 1 done; 0 for a null record, type 2 or a type outside 1..92, or without
// memory (the record is then unchanged).
int QVCreateInitBuffer(SQVUMA_GUICtrlData* record, EQVUMA_GUICtrlTyp type, const uint8_t* data,
                       size_t length) noexcept;
// Makes the work buffer at least size bytes (a larger one is kept with its
// recorded size) and copies size bytes of data into it when given. 1 done;
// 0 for a null record, a size of 2^31 or more, or without memory.
int QVCreateWorkBuffer(SQVUMA_GUICtrlData* record, size_t size, const void* data) noexcept;
// Frees the work buffer; work size 0.
void QVDestroyWorkBuffer(SQVUMA_GUICtrlData* record) noexcept;
// Frees both buffers and zeroes the record.
void QVDestroy(SQVUMA_GUICtrlData* record) noexcept;

// Entries of the work buffer of control data 14 (custom resources; the init
// buffer holds their count as a 64-bit number): SQVUMA_CustomResource.
