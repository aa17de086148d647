#pragma once
// The data sets of the projector correction agents. The interactive agent
// publishes CQVDS_QVCorrection (type 23) and the network agent
// CQVDS_QVNetCorrection (type 24), each under the agent's own name; they
// share one layout and one request handling. Each agent also publishes a
// CQVDS_QVCorrBigData (type 25) under its name + kQVBigDataSuffix with a
// mask-and-image list. The presenter and the agent's own GUI write
// corrections in; the correction agent renders them.
//
// Requests of the correction data sets (any caller unless owner only):
//
//   1    read / write  calibRef; another writer sets kQVCorrChangedCalibRef,
//                      the owner's read clears it (null: -1 and 7)
//   22   read / write  correctionParam; write owner only (null: defaults)
//   35   read          image-buffer state
//   42   read / write  current frame; write owner only, null clears the
//                      frame, a frame of another size is refused (0)
//   44   read / write  format; write owner only (Create, frames cleared)
//   99   read / write  warpGrid copied out / in; another writer sets
//                      kQVCorrChangedWarpGrid, the owner's read clears it
//                      (null: SQVWarpGrid::Clear)
//   117  read / write  change mask; write owner only
//   136  read / write  blendParam; write owner only (null: SetDefaults)
//   137  write         maskImages, owner only (null clears); 138 its address
//   171  read / write  prjMask copied out / in (null resets); 172 its address
//   225  write         blacklevelSet, owner only: both record lists and the
//                      plain part (null empties it); 226 its address
//
// A copy that cannot be completed answers -1 and never leaves a record half
// copied: a warp grid written in stays as it was, a projector mask or
// black-level set written in is emptied, and a projector mask read out into
// the caller's record leaves that record reset.
//
// Close and destroy restore every item's empty state (the state of a new
// data set), the change mask included.

#include <cstdint>

#include "core/records/datasets/QVDS_MultiCalib.h"
#include "core/records/datasets/QVDataSetItems.h"
#include "core/records/datasets/QVRequestCodes.h"
#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVBlacklevelAdjustSet.h"
#include "core/records/params/QVBlendParam.h"
#include "core/records/params/QVMaskImageList.h"
#include "core/records/params/QVPresentColorParam.h"
#include "core/records/params/QVPrjMask.h"
#include "core/records/params/QVWarpGrid.h"

// Bits of fChanged of the correction data sets.
inline constexpr uint32_t kQVCorrChangedWarpGrid = 0x1;  // by an agent other than the owner
inline constexpr uint32_t kQVCorrChangedCalibRef = 0x2;  // by an agent other than the owner

// The layout and request handling both correction data sets share; the
// classes differ only in their type code.
class CQVDS_QVCorrectionBase : public CQVItemDataSet {
 public:
  SQVWarpGrid warpGrid;
  // The correction parameters: the colour state (request 22), followed by
  // the blend parameters (136).
  SQVCorrParam correctionParam;
  SQVBlendParam blendParam;
  SQVMaskImageList maskImages;
  SQVCalibRef calibRef;
  SQVImgBuffer img;
  SQVPrjMask prjMask;
  SQVBlacklevelAdjustSet blacklevelSet;

  // The empty state of every item (the state after close and destroy).
  void RestoreDefaults() noexcept;

 protected:
  explicit CQVDS_QVCorrectionBase(int32_t typeCodeValue);

 private:
  static const SQVDataSetItemTable& Table();

  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;

  int ReadWarpGrid(void* buffer, CQVAgent*);
  int WriteWarpGrid(void* buffer, CQVAgent*);
  int ReadPrjMask(void* buffer, CQVAgent*);
  int WritePrjMask(void* buffer, CQVAgent*);
  int WriteBlacklevelSet(void* buffer, CQVAgent*);
};

class CQVDS_QVCorrection final : public CQVDS_QVCorrectionBase {
 public:
  CQVDS_QVCorrection() : CQVDS_QVCorrectionBase(kQVDSTypeQVCorrection) {}
};

class CQVDS_QVNetCorrection final : public CQVDS_QVCorrectionBase {
 public:
  CQVDS_QVNetCorrection() : CQVDS_QVCorrectionBase(kQVDSTypeQVNetCorrection) {}
};

// The big-data set of a correction agent. Requests (any caller):
//   117  read / write  change mask; write owner only
//   139  write         maskImages takes a copy of the list (null clears)
//        read          the caller's list becomes a copy of maskImages
//   140  read          the address of maskImages
// A list that cannot be copied answers -1 and is left empty. Close and
// destroy clear the list and the change mask.
class CQVDS_QVCorrBigData final : public CQVItemDataSet {
 public:
  SQVMaskImageList maskImages;

  CQVDS_QVCorrBigData();

 private:
  static const SQVDataSetItemTable& Table();

  int OnCloseItems(uint32_t timeoutMs) override;
  int OnDestroyItems() override;

  int ReadImages(void* buffer, CQVAgent*);
  int WriteImages(void* buffer, CQVAgent*);
};
