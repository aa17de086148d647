#pragma once
// VRED camera files: named cameras (view points) of an outside visualisation
// program, with eye point, look-at point, up vector, field of view, sensor
// size and principal point offset. The core lists the view points of such a
// file, reads one as a look-at pose and writes one pose as a file of one
// view point. The writer's layout (8-bit text, CR LF, numbers "%.6f"):
//
//   <!DOCTYPE VRED>
//   <cameras>
//     <camera type="VIEWPOINT" name="...">
//       <from>x y z</from>  <at>x y z</at>  <up>x y z</up>
//       <fov>horizontal degrees</fov>
//       <sensorWidth>w</sensorWidth>  <sensorHeight>h</sensorHeight>
//       <principalPointOffset>ox oy</principalPointOffset>   (pixels)
//       <zUp>1</zUp> ... <viewpoint>1</viewpoint>
//     </camera>
//   </cameras>
//
// Readers take the file's bytes (UTF-16 with a byte order mark is converted);
// when the text holds "DOCTYPE", the word after it must begin with "vred"
// (any case) and parsing starts at the next '<', so the declaration itself is
// skipped. Numbers are read locale-free.

#include <cstdint>

#include "core/records/optics/QVModelPoseParameter3D.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

// The name-list record (control type 62): the count sits behind 1024 zero
// bytes of the init buffer; each name takes one 72-byte slot of the work
// buffer, zero-terminated.
inline constexpr uint32_t kQVNameListCountOffset = 1024;
inline constexpr uint32_t kQVNameListSlot = 72;

// The view point name the writer uses when none is given.
inline constexpr char kQVVREDDefaultViewPoint[] = "Viewpoint";

// Lists the names of the file's view points (cameras whose type is
// "viewpoint" in any case), in file order; with width and height both at
// least 1 only those whose sensorWidth and sensorHeight equal them. Names
// that are empty or longer than 71 bytes are not listed. record becomes type
// 62 with a zeroed 1028-byte init buffer holding the count. 1 with error 0;
// 0 with error 13 (no record or path), 119 (file unreadable, not parsed, or
// a DOCTYPE other than VRED), 1 (no camera element at all) or 43 (no work
// buffer); the count is then 0.
int32_t QVReadVREDViewPointNames(SQVUMA_GUICtrlData& record, const char* path, int32_t width, int32_t height,
                                 int32_t* error);

// Reads the first view point of that exact name (and, with width and height
// both at least 1, that sensor size) as a look-at pose: EyePoint from,
// ViewDir the look-at point, DevY the unit up vector, DevX the right axis,
// ViewSize from the field of view (horizontal for fovMode 0, vertical
// otherwise), Center from the principal point offset. 1 with error 0; 0 with
// the pose cleared and error 13 (no path or name), 119, 21 (no such view
// point with a positive sensor size) or 75 (from, at, up, fov above 1e-7,
// fovMode or principalPointOffset missing or short).
int32_t QVReadVREDViewPose(SQVModelPoseParameter3D& pose, const char* path, const char* name, int32_t width,
                           int32_t height, int32_t* error);

// Writes pose as a file of one view point through the atomic writer (a
// failed write leaves any previous file as it was). The pose is taken to the
// look-at form first (a look-at point scaled by the eye distance); name
// defaults to "Viewpoint" and is escaped as an attribute value. 1 with error
// 0; 0 with error 13 (no path), 74 (no look-at form: pose not valid) or 118
// (pose not filled, size not positive, a ViewSize component not above 1e-7
// in magnitude, typ not 0, or the write failed).
int32_t QVWriteVREDViewPose(const SQVModelPoseParameter3D& pose, const char* path, const char* name,
                            int32_t* error);
