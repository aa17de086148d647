#pragma once
// Projector pose files: one view (projector or camera) for other programs, as
// a 4 x 4 view matrix and, optionally, pinhole intrinsics, distortion and
// image size. Plain 8-bit XML text with CR LF lines, numbers "%1.9f":
//
//   <?xml version="1.0" ?>
//   <Qelvar>
//     <Pose>
//       <Matrix4x4 m11=".." m12=".." m13=".." m14=".."
//                  m21=..  (rows 2 to 4)
//                  typ="0"
//       />
//     </Pose>
//     <Projector>                                   with intrinsics only
//       <Intrinsics m11="fx" m12="0.0" m13="cx"
//                   m21="0.0" m22="fy" m23="cy"
//                   m31="0.0" m32="0.0" m33="1.0"
//       />
//       <Distortion a="K1" b="K2" c="P1" d="P2" />
//       <Image Width="w" Height="h" />
//     </Projector>
//   </Qelvar>
//
// Other programs read this format, so it keeps its losses: K3 is not written,
// the reader ignores Distortion, and typ is always written as 0.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/optics/QVIntrinsicParameter.h"
#include "core/records/optics/QVModelPoseParameter3D.h"
#include "core/runtime/services/QVPoseFileOptions.h"

// The root element when the options name none or no valid XML name.
inline constexpr char kQVPoseFileDefaultRoot[] = "Qelvar";

struct SQVProjectorPoseFileOptions {
  // Path of the file to write; must not be empty.
  char fileName[260];
  // Root element name; the writer puts "Qelvar" here when it is empty or not
  // a valid element name.
  char rootName[72];
  // Write the Projector element.
  int32_t bWithIntrinsic;
  // Write the intrinsics of the smallest symmetric frustum holding the pose's.
  int32_t bSymmetricFrustrum;
  // Always write zero distortion.
  int32_t bClearedDistorsion;
  // Write the transposed (column-vector) view matrix, the form the reader
  // expects.
  int32_t bTransposed;
};
static_assert(std::is_trivially_copyable_v<SQVProjectorPoseFileOptions>);
static_assert(offsetof(SQVProjectorPoseFileOptions, rootName) == 260);
static_assert(offsetof(SQVProjectorPoseFileOptions, bWithIntrinsic) == 332);
static_assert(sizeof(SQVProjectorPoseFileOptions) == 348);

// Fills the options of one write from the PoseFile settings and a path.
// 1; 0 (options cleared) for a null output or an empty path or one that
// does not fit.
int32_t QVFillProjectorPoseFileOptions(SQVProjectorPoseFileOptions* options, const SQVPoseFileOptions& settings,
                                       const char* path) noexcept;

// Writes the pose file of a valid pose in one block through the atomic
// writer (a failed write leaves any previous file as it was). The distortion
// comes from intrinsics of exactly the pose's size, unless the options clear
// it. 1 when the whole file was written; 0 for an empty file name, an invalid
// pose, a symmetric image size beyond int32 or a failed write.
int32_t QVWriteProjectorPoseXml(const SQVModelPoseParameter3D& pose, SQVProjectorPoseFileOptions& options,
                                const SQVIntrinsicParameter* intrinsics);

// Reads a pose file into pose (cleared first; filled only on success). The
// size is width x height, or the file's Projector/Image size when either is
// below 1 (1920 x 1200 without one). The frustum comes from intrinsics of
// that size, else from the file's intrinsics when its image has that size,
// else from a focal length of the longer side with a centred axis. 1 when a
// pose was read; 0 for an empty path, an unreadable or malformed file, a
// missing matrix or matrix value, a bad image size when one was needed, or a
// singular rotation block.
int32_t QVReadProjectorPoseXml(SQVModelPoseParameter3D& pose, const char* path, int32_t width, int32_t height,
                               const SQVIntrinsicParameter* intrinsics);
