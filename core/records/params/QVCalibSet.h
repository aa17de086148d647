#pragma once
// The calibration set: the complete calibration of one display, a display
// compound (fExtCalib bit 0x2) or a super compound (bit 0x800). It holds the
// projector and camera it was made with, the colour adjustment, the method
// options, the edge blend, the warp grid, the two projector masks, the
// level-0 homography, the pattern-detection parameters, the projector-space,
// camera-space and 3D map images, the content-space conversion, the
// bubble-detection data and, for compounds, one display calibration per
// member. Every calibration agent ends by producing one; data sets hold
// lists of them; setup files store each as a CalibSet element whose
// attributes are its summary entry (FillEntry) and whose children are
// written by WriteXml.
//
// The set owns every part, image frame, array and display calibration; the
// links next and prev do not own. A set is not locked: its holder guards it.

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <type_traits>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVAdditionalCalibParam.h"
#include "core/records/params/QVBlendParam.h"
#include "core/records/params/QVCalibOptions.h"
#include "core/records/params/QVCalibSetEntry.h"
#include "core/records/params/QVCntSpaceConvert.h"
#include "core/records/params/QVDeviceDesc.h"
#include "core/records/params/QVDisplayCalib.h"
#include "core/records/params/QVDisplayHomography.h"
#include "core/records/params/QVExtrapolateParamSet.h"
#include "core/records/params/QVPartCntInfo.h"
#include "core/records/params/QVPrjMask.h"
#include "core/records/params/QVWarpGrid.h"
#include "core/runtime/base/QVArray.h"
#include "platform/wintypes/WinTypes.h"
#include "platform/xml/Node.h"

class SQVXmlBinaryWriter;
class SQVXmlBinaryBlockMap;

// The colour adjustment: red, green, blue, contrast, blacklevel, lod,
// primRed, primGreen, primBlue, blDarkMaintain, blBrightMaintain and
// blGain0 ... blGain15, in this order (108 bytes).
inline constexpr int kQVColorAdjustCount = 27;
inline constexpr int kQVColorAdjustGain0 = 11;
inline constexpr float kQVColorAdjustDefaults[kQVColorAdjustCount] = {
    1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f,
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
static_assert(sizeof(float[kQVColorAdjustCount]) == 108);

// Kinds of the look-ups (the device kinds of presentation resources too).
inline constexpr int32_t kQVCalibKindSingle = 0;
inline constexpr int32_t kQVCalibKindCompound = kQVCompoundKindDisplay;  // 3
inline constexpr int32_t kQVCalibKindSuper = kQVCompoundKindSuper;       // 4
inline constexpr int32_t kQVCalibKindAll = 5;

// fExtCalib bit of a display compound that counts as complete whatever its
// members (the content-based manual compound).
inline constexpr uint32_t kQVExtCalibCompleteCompound = kQVExtCalibContentBasedManual;

// The identity given to the made-up camera of generated sets and of sets
// with dummy camera maps.
inline constexpr char16_t kQVDummyCameraName[] = u"Camera DUMMY";
inline constexpr int32_t kQVGeneratedCameraResID = 2147483647;
inline constexpr int32_t kQVDummyMapsCameraResID = 2147483645;

// Bytes of the stream's fixed-size blocks: colour adjustment 108, warp-grid
// header and count 252, the two masks' fixed parts 120, homography 80,
// content-space size 8, its grid header and count 252, bubble header and
// count 36, extrapolation parameters with their length word 884.
inline constexpr uint64_t kQVCalibSetStreamFixedBytes = 1740;
// The additional parameters in the stream without the camera mask's pixels.
inline constexpr uint64_t kQVAdditionalCalibStreamBytes = 17184;

// At most this many display calibrations are summarised, stored and read.
inline constexpr int32_t kQVMaxDisplayCalibs = kQVScatterSlotCount;

// One pixel of a super compound's tile list (image type 35, 1364 bytes): a
// used mark and the 72-character name of the display it stands for, then
// data the tile list's readers here do not look at.
struct SQVSuperCompoundTile {
  int32_t bUsed = 0;
  int32_t iReserved = 0;
  char name[72] = {};
  uint8_t data[1364 - 80] = {};
};
static_assert(sizeof(SQVSuperCompoundTile) == 1364);
static_assert(offsetof(SQVSuperCompoundTile, name) == 8);
static_assert(std::is_trivially_copyable_v<SQVSuperCompoundTile>);

struct SQVCalibSetPlain {
  // Identity stamp: 100-ns time when the set was generated or read.
  uint64_t uid = 0;
  // Carried unchanged between the set and its entry.
  int64_t uidOrigin = 0;
  // Local time of creation.
  platform::SYSTEMTIME tmCreated{};
  // Position in the list of the data set that holds the set; -1 outside.
  int32_t iListPos = -1;
  // Alignment gap, named so that copies compare equal byte for byte.
  int32_t reserved0 = 0;
  // The display calibrated (resID its index, uidStr its identifier,
  // rDimW x rDimH its resolution) and the camera used.
  SQVDeviceDesc PrjInfo;
  SQVDeviceDesc CamInfo;
  // The colour adjustment (see kQVColorAdjustDefaults for the order).
  float colorAdjustment[kQVColorAdjustCount] = {};
  SQVCalibOptions MethDesc;
  SQVBlendParam EdgeBlend;
  SQVPartCntInfo PartCntInfo;
  int32_t uidCompoundDS = -1;
  int32_t compoundID = -1;
  int32_t superCompoundID = -1;
  // Source name ("generated" for generated sets); at most 259 units.
  char16_t strSrcW[260] = {};
};
static_assert(std::is_trivially_copyable_v<SQVCalibSetPlain>);
// No hidden padding: the fields' sizes add up to the whole.
static_assert(sizeof(SQVCalibSetPlain) == 4080);
static_assert(offsetof(SQVCalibSetPlain, PrjInfo) == 40);
static_assert(offsetof(SQVCalibSetPlain, strSrcW) == 3560);

struct SQVCalibSet : SQVCalibSetPlain {
  uint64_t qPlainSize = sizeof(SQVCalibSetPlain);
  SQVWarpGrid VCDef;
  // The mask used for output and the one used during calibration.
  SQVPrjMask PrjMask;
  SQVPrjMask PrjCalibMask;
  SQVDisplayHomography LoD0Plane;
  SQVAdditionalCalibParam AdditionalCalibParam;
  // Projector-space, camera-space and 3D map images. A super compound's
  // camera-space image is its tile list (image type 35), one tile per pixel.
  SQVImgBuffer PrjBmp;
  SQVImgBuffer CamBmp;
  SQVImgBuffer Map3DBmp;
  SQVCntSpaceConvert cntSpace3DConvert;
  SQVExtrapolateParamSet bubbleDetectI;
  // One per member display, in order of appending.
  SQVDisplayCalibList displayCalibs;
  SQVCalibSet* next = nullptr;
  SQVCalibSet* prev = nullptr;

  // Every part empty, the plain-part defaults (InitPlain).
  SQVCalibSet() noexcept;
  ~SQVCalibSet() { Release(); }
  // Copies go through CopyFrom, which can fail.
  SQVCalibSet(const SQVCalibSet&) = delete;
  SQVCalibSet& operator=(const SQVCalibSet&) = delete;

  // The kind bits of MethDesc.
  uint32_t ExtCalib() const noexcept { return static_cast<uint32_t>(MethDesc.fExtCalib); }

  // The plain-part defaults: identity 0, iListPos and the ids -1, device
  // descriptions reset, the colour adjustment's defaults, the method
  // options' defaults (SQVCalibOptions::SetDefaults), the blend defaults, the
  // whole content, no name. The owned parts are not touched.
  void InitPlain() noexcept;
  // Frees the display calibrations, the bubble points, the content-space
  // conversion's image and points, the frames of the camera mask and of the
  // three images, both masks' bitmaps and texts and the warp grid's points.
  // The plain part stays.
  void Release() noexcept;
  // Every part back to its defaults (containers kept where they can be),
  // no display calibrations, then InitPlain.
  void Reset() noexcept;
  // Null: Reset and 1. Otherwise deep copies of the warp grid, both masks,
  // the homography, the additional parameters, the three images, the
  // content-space conversion, the bubble data and the display calibrations,
  // then the whole plain part (identity and iListPos included); links stay.
  // 1; 0 at the first failing copy (the parts before it are new, the plain
  // part old).
  int CopyFrom(const SQVCalibSet* source) noexcept;
  // The same copies without the display calibrations and the plain part.
  // The result of the last copy; 0 at the first failing one.
  int CopyContent(const SQVCalibSet& source) noexcept;

  // The summary of the set: the entry is reset, then takes the identity, the
  // devices, the three image formats, the options, blend, partial content,
  // ids, name and the output mask's kind; one scatter slot for each of the
  // first 128 display calibrations; work index 0 and bytPerCalib
  // BinarySize(). Nothing happens for a null entry.
  void FillEntry(SQVCalibSetEntry* entry) const noexcept;
  // 1 when the set holds a usable calibration (see the source for the
  // rules by kind); 0 otherwise.
  int IsComplete() const noexcept;
  // The size of the camera space exports work in: CamBmp's size for an
  // image type up to 8 or 39 to 50; else PrjInfo's size for tCorrGeom 0;
  // else from D = viewDimMax and the view ratio: D x D/ratio for ratio 1 or
  // more, D*ratio x D above 1e-7, else D x D (float, cut toward zero). 1 when
  // both are positive; 0 otherwise and for a null output.
  int GetCamSpaceSize(int32_t* width, int32_t* height, float viewRatio) const noexcept;
  // A generated set for a display without a camera: 0 (set untouched) for a
  // missing description, one with a negative resID, an empty uidStr or a
  // size that is not positive, or a ratio term that is not positive.
  // Otherwise the set is reset, takes the display, a dummy camera, the name
  // "generated", tCorrGeom 0, tCorrColor 3, masks of the display's size and
  // a default grid of 2 x 2 points (kind 2 with the interpolation when
  // gridFlag is set, else kind 1), and a new uid and creation time. 1; -1
  // when the grid's points cannot be had.
  int InitGenerated(const SQVDeviceDesc* prjInfo, int32_t gridFlag, float ratioNumerator, float ratioDenominator,
                    uint32_t interpolation) noexcept;
  // Gives the set a made-up camera of width x height whose maps are
  // identities. tCorrGeom 1 or 2: 1, nothing changed. A size that is not
  // positive: 0. -1 when an image cannot be created (images made before
  // stay). Otherwise 1 with tCorrGeom 2, tCorrColor 0, fDefRenderFeature 35
  // and fExtCalib bits 0x4 and 0x8000 cleared.
  int AddDummyCameraMaps(int32_t width, int32_t height) noexcept;
  // Bytes of the set in the binary calibration stream (the entry's
  // bytPerCalib): exactly what WriteBinary writes.
  uint64_t BinarySize() const noexcept;

  // The binary calibration stream. It does not repeat the set's plain
  // settings: they travel in the summary entry (FillEntry), stored or sent
  // before the stream, which every reader is given. Blocks in order: the
  // colour adjustment (108 bytes), VCDef (248-byte header, int32 n, n
  // points), PrjMask, PrjCalibMask, LoD0Plane (80 bytes), the additional
  // parameters' plain part (17,056 bytes, media-type pointer slots zero),
  // the camera mask's format and its tDesired frames, PrjBmp, CamBmp,
  // Map3DBmp, the content-space size, grid and camera image, the bubble
  // header, points and parameters (length word 880 and 880 bytes), then one
  // display block per display calibration (at most 128, list order).
  //
  // The file form stores the masks, the content-space camera image and the
  // contour sets in their file forms, and of PrjBmp, CamBmp and Map3DBmp only
  // the frames: their formats are the entry's. The buffer form stores the
  // three images whole.
  //
  // 1 written; 0 without a file (WriteBinary: an unusable cursor); -1 at the
  // first write that fails or block that does not fit (what was written
  // stays, the cursor behind it).
  int WriteFile(FILE* file) const noexcept;
  int WriteBinary(CQVByteWriter& cursor) const noexcept;
  // Reads a stream written for entry. The plain settings come from the
  // entry: a new uid, uidOrigin, tmCreated, devices, options, blend,
  // partial content and ids, iListPos -1, and (buffer form only) strSrcW.
  // Display calibrations are read for the entry's suitable slots in order
  // until the first unsuitable one; a slot whose member id (tileID for
  // kQVScatterCorrCompound, else srcPrjInfo.resID) is negative is skipped by
  // its szDynData bytes. The display list is emptied first; the other parts
  // are replaced by what is read.
  //
  // Every count and size taken from the stream or the entry is checked
  // against the bytes left (the file's size for the file form, which must
  // be a regular file) before anything is allocated or skipped, and every
  // format an image is made from must be exactly what SQVImgFormat::Init
  // derives from its size and type. The buffer form also requires each of
  // PrjBmp, CamBmp and Map3DBmp to agree with the entry's format in size,
  // channels, bits, channel type, image type, orientation and tDesired.
  //
  // 1 read; 0 without a file or entry (ReadBinary: an unusable cursor), the
  // set untouched; -1 for a short or malformed stream or short memory: the
  // set is then partly read (display calibrations read so far stay) and the
  // caller releases it.
  int ReadFile(FILE* file, const SQVCalibSetEntry* entry) noexcept;
  int ReadBinary(CQVByteReader& cursor, const SQVCalibSetEntry* entry) noexcept;

  // Adds nScatterCalibs to the CalibSet element (the entry's writer has
  // filled it) and appends VCDef, PrjMask, PrjCalibMask, LoD0Plane,
  // AdditionalCalibParam, PrjBmp, CamBmp, Map3DBmp, cntSpace3DConvert,
  // bubbleDetectI, one ScatterCalib per display calibration and
  // colorAdjustment. reduction bit 0x1 stores the camera-space images
  // without pixels, bit 0x2 shrunk; either works on a copy that the writer
  // keeps, the set keeps its images. Large data are referred to through
  // writer: the set and writer must stay alive and unchanged until the
  // document has been written. 1; 0 without an element or writer; -1 when
  // the additional parameters cannot be written (the children after them
  // are not written). Memory running out in the XML layer raises
  // std::bad_alloc.
  int WriteXml(platform::xml::Node element, uint32_t reduction, SQVXmlBinaryWriter* writer) const;
  // Fills the set from its entry and the children of its CalibSet element
  // (the set should be fresh). 1; 0 without an element or entry; -1 when
  // the additional parameters or a ScatterCalib cannot be read (the
  // children after it are not read).
  int ReadXml(platform::xml::Node element, const SQVCalibSetEntry* entry, const SQVXmlBinaryBlockMap& map,
              const int32_t* fileVersion);
};

// Look-ups over an array of summary entries by kind: 0 single display (none
// of the bits 0x2, 0x800, 0x1000; number PrjInfo.resID), 3 display compound
// (0x2, not 0x1000; compoundID), 4 super compound (0x800, not 0x1000;
// superCompoundID).
//
// The first entry of the kind with that number: 1 with its index; 0 with
// index -1 for a negative number, another kind or none found.
int QVFindCalibSetEntry(int32_t* index, const CQVArrayT<SQVCalibSetEntry>& entries, int32_t kind,
                        int32_t number) noexcept;
// The first entry of the kind (3, 4, any other: single display) with a
// number not below 0 whose tmCreated is the given FILETIME (time 0 finds
// nothing).
int QVFindCalibSetEntryByTime(int32_t* index, const CQVArrayT<SQVCalibSetEntry>& entries, int32_t kind,
                              uint64_t fileTime) noexcept;
// As by time, comparing names exactly: strSrcW for kinds 3 and 4, PrjInfo's
// descStr for single displays. An empty or null name finds nothing.
int QVFindCalibSetEntryByName(int32_t* index, const CQVArrayT<SQVCalibSetEntry>& entries, int32_t kind,
                              const char16_t* name) noexcept;
// The newest entry without bit 0x1000 whose tmCreated is a calendar time;
// at equal times the larger fExtCalib & 0x802 wins, among equals the first.
// 1 with index and (when given) its FILETIME; 0 with -1 and 0.
int QVFindNewestCalibSetEntry(int32_t* index, const CQVArrayT<SQVCalibSetEntry>& entries,
                              uint64_t* fileTime) noexcept;
// Collects pointers to entries, each with iWorkIndex set to its index: kind
// 0 single displays (all with resID >= 0 for a negative number, else the
// first with resID equal to it); 3 and 4 the members of compounds (bit 0x1
// without 0x2, 0x800, 0x1000) whose compoundID or superCompoundID is >= 0
// (negative number) or equals the number; 5 every entry. 1 when anything
// was collected; 0 otherwise and when the output cannot grow (what was
// added stays).
int QVCollectCalibSetEntries(CQVArrayT<SQVCalibSetEntry*>* out, CQVArrayT<SQVCalibSetEntry>& entries, int32_t kind,
                             int32_t number) noexcept;
// As collecting, but kinds 3 and 4 select the compounds themselves: all
// with an id >= 0 for a negative number, else the first with that id.
int QVSelectCalibSetEntries(CQVArrayT<SQVCalibSetEntry*>* out, CQVArrayT<SQVCalibSetEntry>& entries, int32_t kind,
                            int32_t number) noexcept;
// Walks the next links from first: the first set of the kind (0, 3, 4,
// tested on its own fExtCalib) whose number equals number. 1 with the set;
// 0 with null for a null start, a negative number, another kind or none.
int QVFindCalibSet(SQVCalibSet** out, SQVCalibSet* first, int32_t kind, int32_t number) noexcept;
