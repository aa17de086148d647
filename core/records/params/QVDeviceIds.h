#pragma once
// Device ids as the core stores them, and the present devices they stand
// for. An id is one of
//   - an operating-system device path, segments separated by backslashes
//     (a monitor: MONITOR\<maker and product>\<connector>);
//   - an abstract device id, first segment exactly ABSDEVICE
//     (ABSDEVICE\DISPLAY\<identifier>\0000); abstract devices have resource
//     ids from kQVAbstractResourceIdBase up;
//   - a split-window id: the id of the split display with one segment
//     SPLITWND_<rows>x<cols>_ inserted before its last segment.
// Stored ids come from setup files, run-time data images and the GUI
// service's name list; the present devices are the resource summaries the
// resource data set lists, and the output display list's descriptors say
// which present display a stored display id is bound to now.

#include <cstdint>
#include <span>

#include "core/records/params/QVDeviceDesc.h"
#include "core/records/params/QVDisplayAdapterDef.h"
#include "core/runtime/base/QVArray.h"

inline constexpr int32_t kQVAbstractResourceIdBase = 0x7FFF0000;
inline constexpr char16_t kQVAbstractDeviceSegment[] = u"ABSDEVICE";
inline constexpr char16_t kQVSplitWindowSegment[] = u"SPLITWND_";
// Size of a device label, terminator included.
inline constexpr int32_t kQVDeviceLabelChars = 128;

// Finds the present device a stored id stands for. Outputs (each may be
// null):
//   index           its position in devices, -1 when none;
//   exact           1 when its uidStr is the id itself, 0 when it was
//                   reached through a descriptor or a prefix;
//   count           1 for a found device; the number of candidates of a
//                   prefix match (above 1: ambiguous, which callers treat as
//                   not found); 0 when nothing was found;
//   notAbstract     0 for an abstract id, else 1;
//   descriptorIndex the display index of the descriptor through which the
//                   device was found, else -1.
// With descriptors (and an id that is not abstract) the id goes through the
// descriptor whose display id it names (a split id through the descriptor of
// its display) to the device bound to it; failing that only an abstract
// device of exactly that id is taken. Without descriptors, or for an
// abstract id: the device of exactly that id, else the devices that are not
// abstract whose uidStr begins with the id up to its last backslash. An id
// needs a backslash; with descriptors it needs two segments before its last.
// 1 found; 0 not found (index -1, exact 0, count 0).
int32_t QVFindDeviceById(int32_t* index, int32_t* exact, int32_t* count, int32_t* notAbstract,
                         int32_t* descriptorIndex, std::span<const SQVResourceSummary> devices, const char16_t* id,
                         std::span<const SQVDisplayDescriptor> descriptors);

// The same over the core's arrays; descriptors may be null.
inline int32_t QVFindDeviceById(int32_t* index, int32_t* exact, int32_t* count, int32_t* notAbstract,
                                int32_t* descriptorIndex, const CQVArrayT<SQVResourceSummary>& devices,
                                const char16_t* id, const CQVArrayT<SQVDisplayDescriptor>* descriptors) {
  std::span<const SQVDisplayDescriptor> bound;
  if (descriptors != nullptr && descriptors->buffer != nullptr) bound = {descriptors->buffer, descriptors->count};
  std::span<const SQVResourceSummary> present;
  if (devices.buffer != nullptr) present = {devices.buffer, devices.count};
  return QVFindDeviceById(index, exact, count, notAbstract, descriptorIndex, present, id, bound);
}

// The label under which a device is shown: "D<index + 1> " for an index of 0
// or more, then the name (UTF-8, may be null), then " (<hardware id>)" when
// the path (may be null) holds two backslashes with text between them (the
// text between the first two). The label (kQVDeviceLabelChars units) is cut
// where it is full, never inside a character. Null label: nothing happens.
void QVFormatDeviceLabel(char16_t* label, const char* name, const char16_t* path, int32_t index);
