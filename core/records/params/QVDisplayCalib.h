#pragma once
// The calibration of one member display of a calibration set: which display
// it is (the source and destination projector descriptions, the tile in a
// super compound), its colour levels, its projector topology, its
// calibration bitmap, a working image and two contour sets. A set owns its
// display calibrations in an intrusive list, in the order of the members of
// its summary entry.
//
// Field names: the stored element "_CalibBmp" is the field CalibBmp. The
// stored values "extAdjust0" .. "extAdjust3" are extAdjust[0..3].
//
// The record does not lock: whoever holds the set holds the lock of the data
// set it lives in.

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <type_traits>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVContourGroups.h"
#include "core/records/params/QVDeviceDesc.h"
#include "core/records/params/QVOverlapContourSet.h"
#include "core/records/params/QVPrjTopology.h"
#include "core/records/params/QVScatterCalibInfo.h"

// tScatterCorr of a display calibration that stands for one display; its
// member id is then srcPrjInfo.resID (kQVScatterCorrCompound: tileID).
inline constexpr int32_t kQVScatterCorrDisplay = 1;

struct SQVDisplayCalibPlain {
  // Identity stamp: the 100-ns time when the record was read.
  uint64_t uid = 0;
  // Kind of the member (kQVScatterCorrDisplay, kQVScatterCorrCompound).
  int32_t tScatterCorr = 0;
  SQVColorRGBA measuredPrimColor{1.0f, 1.0f, 1.0f, 1.0f};
  SQVColorRGBA primColor{1.0f, 1.0f, 1.0f, 1.0f};
  SQVColorRGBA topLevelPrimColor{1.0f, 1.0f, 1.0f, 1.0f};
  // Alignment gap, named so that it is zero in every copy.
  int32_t iReserved0 = 0;
  SQVDeviceDesc dstPrjInfo;
  // Its resID identifies a member display.
  SQVDeviceDesc srcPrjInfo;
  // Tile of a super-compound member (the member compound's id); -1 none.
  int32_t tileID = -1;
  float extAdjust[4] = {0.5f, 0.0f, 0.0f, 0.0f};
  int32_t iReserved1 = 0;
};
static_assert(std::is_standard_layout_v<SQVDisplayCalibPlain>);
static_assert(std::is_trivially_copyable_v<SQVDisplayCalibPlain>);
static_assert(sizeof(SQVDisplayCalibPlain) == 3000);
static_assert(offsetof(SQVDisplayCalibPlain, tScatterCorr) == 8);
static_assert(offsetof(SQVDisplayCalibPlain, measuredPrimColor) == 12);
static_assert(offsetof(SQVDisplayCalibPlain, dstPrjInfo) == 64);
static_assert(offsetof(SQVDisplayCalibPlain, srcPrjInfo) == 1520);
static_assert(offsetof(SQVDisplayCalibPlain, tileID) == 2976);
static_assert(offsetof(SQVDisplayCalibPlain, extAdjust) == 2980);

struct SQVDisplayCalib : SQVDisplayCalibPlain {
  uint64_t qPlainSize = sizeof(SQVDisplayCalibPlain);
  SQVPrjTopology topology;
  SQVImgBuffer CalibBmp;
  // Working image: copied with the record, never stored.
  SQVImgBuffer auxBmp;
  SQVContourSet OverlapContourSet;
  SQVOverlapContourSet BlacklevelContourSet;
  // Links of the set's display list; the list sets them.
  SQVDisplayCalib* next = nullptr;
  SQVDisplayCalib* prev = nullptr;

  // Plain defaults, topology defaults without areas, empty images, both
  // contour sets initialised, no links.
  SQVDisplayCalib() noexcept = default;
  SQVDisplayCalib(const SQVDisplayCalib&) = delete;
  SQVDisplayCalib& operator=(const SQVDisplayCalib&) = delete;

  // A new record from the heap; null when memory is short.
  static SQVDisplayCalib* New() noexcept;
  // Releases every owned part and frees the record; null is ignored. The
  // record must not be in a list any more.
  static void Delete(SQVDisplayCalib* record) noexcept;

  // The plain part's defaults: colours 1.0, tileID -1, extAdjust 0.5, 0, 0,
  // 0, both device descriptions reset, uid 0.
  void InitPlain() noexcept;
  // Surface areas freed, topology values back to their defaults, frames of
  // both images released with their formats zeroed, both contour sets
  // reset, then InitPlain. The links stay.
  void Reset() noexcept;
  // Topology with its areas, both images, both contour sets, then the plain
  // part; the links stay. A null source resets the record. 1; 0 at the
  // first copy that fails (the parts before it copied, the plain part old).
  int CopyFrom(const SQVDisplayCalib* source) noexcept;

  // The children of the display's ScatterCalib element, in this order:
  // _lPrjTopo (TP0 .. TP26 and nSurAreas), one surfArea per surface area
  // (fSurfacePos, vOrigin0..2, vDiagonal0..2), _CalibBmp (the bitmap's
  // element form, its frames referred to through writer: they must stay
  // alive and unchanged until the document has been written),
  // OverlapContourSet and BlacklevelContourSet. auxBmp is not stored. 1; 0
  // without an element or writer (nothing written); -1 when a child could
  // not be written (what was written stays).
  int WriteXml(platform::xml::Node element, SQVXmlBinaryWriter* writer) const;
  // Reads such an element into a freshly constructed record: uid becomes the
  // current time, the identity (kind, colours, both device descriptions,
  // tileID, extAdjust) comes from summary. Every TP value present and
  // converting is taken (the others keep theirs); the surface areas are the
  // surfArea elements (nSurAreas is not read; a missing attribute reads 0).
  // A missing part leaves it empty. 1; 0 without an element (record
  // untouched); -1 when the area array cannot grow or a present bitmap or
  // contour set cannot be read (that part is left empty; the rest is read).
  int ReadXml(platform::xml::Node element, const SQVScatterCalibInfo& summary, const SQVXmlBinaryBlockMap& map,
              const int32_t* fileVersion);
  // Bytes of the display's block in the binary calibration stream: the
  // 112-byte topology plain part, the area count and 28 bytes per area, the
  // bitmap's tDesired frames of BytPerBm bytes (none for tDesired below 1),
  // the contour set, then the overlap contour set's 104-byte plain part and
  // contours.
  uint64_t BinarySize() const noexcept;

  // The display's block of the binary calibration stream: the topology's
  // plain part (reserved word 0), int32 n and n surface areas, the
  // bitmap's tDesired frames of BytPerBm bytes (its format travels in the
  // entry's calibBMPDef), the contour set and the overlap contour set (each
  // in the file or buffer form of its own). auxBmp is not stored. 1; 0
  // without a file or with an unusable cursor; -1 at the first failing
  // write.
  int WriteFile(FILE* file) const noexcept;
  int WriteBinary(CQVByteWriter& cursor) const noexcept;
  // Reads such a block into a constructed record: uid becomes the current
  // time and the identity (kind, colours, extAdjust, tileID, both device
  // descriptions) comes from summary; the bitmap is made from summary's
  // calibBMPDef (no frames for a tDesired below 1), which must be exactly
  // what SQVImgFormat::Init derives and whose frames must all be there
  // before it is made; the area count is checked the same way. 1; 0
  // without a file or with an unusable cursor; -1 for a short or malformed
  // block (the record keeps what was read).
  int ReadFile(FILE* file, const SQVScatterCalibInfo& summary) noexcept;
  int ReadBinary(CQVByteReader& cursor, const SQVScatterCalibInfo& summary) noexcept;
};

// The display list of a calibration set: it owns its records.
struct SQVDisplayCalibList {
  SQVDisplayCalib* first = nullptr;
  SQVDisplayCalib* last = nullptr;
  int32_t count = 0;

  SQVDisplayCalibList() noexcept = default;
  ~SQVDisplayCalibList() { Clear(); }
  SQVDisplayCalibList(const SQVDisplayCalibList&) = delete;
  SQVDisplayCalibList& operator=(const SQVDisplayCalibList&) = delete;

  // Deletes every record and zeroes the header.
  void Clear() noexcept;
  // Takes ownership of record and links it at the end; null is ignored.
  void Append(SQVDisplayCalib* record) noexcept;
  // Makes the list a copy of source record by record, reusing the list's
  // records in order, appending new ones and deleting surplus ones; an empty
  // source clears the list. 1; 0 when memory was short, the list then
  // empty.
  int CopyFrom(const SQVDisplayCalibList& source) noexcept;
};

// Displacement fields on camera-to-projector maps (image type 6: x, y and a
// validity value per pixel, valid above 0.5). Each frame walked must hold
// width x height x ChnPerPx floats.
//
// Writes into frame a, pixel by pixel, the displacement from frame b: where
// both pixels are valid the unit direction (a - b) / d and the distance d
// (d at most 1e-7: (0, 0, 1e-7)), elsewhere (0, 0, 0). Frames a and b may
// be the same. 1; 0 for another type, an empty image, a frame index without
// a frame or a frame too small (image untouched).
int QVComputeMapDisplacement(SQVImgBuffer* image, int32_t frameA, int32_t frameB) noexcept;
// Moves the map in frame 1 along the displacement in frame 0, writing into
// frame 0: where the map pixel q is valid p becomes (p.z p.x + q.x,
// p.z p.y + q.y, 1), elsewhere (0, 0, 0); p's own validity is not looked at.
// 1; 0 for another type, an empty image, fewer than two frames or a frame
// too small (image untouched).
int QVApplyMapDisplacement(SQVImgBuffer* image) noexcept;

// A display as the receiver of a network update of the black-level
// adjustment knows it.
struct SQVBlacklevelNetDisplay {
  int32_t iDisplay = -1;
  int32_t iCore = 0;
  char16_t strDispID[260] = {};
  int32_t posX = 0;
  int32_t posY = 0;
  int32_t sizeX = 0;
  int32_t sizeY = 0;
};
static_assert(std::is_trivially_copyable_v<SQVBlacklevelNetDisplay>);
