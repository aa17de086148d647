#pragma once
// The round-cave calibration's parameters (a curved screen measured with a
// tracker): the measurement block and the image-adjustment block, with their
// defaults and their exchange with the front end as control data of type 19
// (measurement) and type 20 (adjustment). The blocks are copied byte for byte
// into the work buffers, so their layouts are part of that interface. Field
// names are the keys of the round-cave parameter file.
//
// Also here: SQVRoundCaveAdjust::Clamp, which the round-cave calibration
// agents use on the adjustment block as well.

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct SQVUMA_GUICtrlData;

inline constexpr uint32_t kQVGUICtrlRoundCaveMeasure = 19;
inline constexpr uint32_t kQVGUICtrlRoundCaveAdjust = 20;

struct SQVRoundCaveMeasure {
  float Radius;
  float HeightCenter85;
  float Height85;
  float ChordWidth;
  float Angle;
  float AxisY;
  int32_t Portrait;
  int32_t TrackerPort;
  float DefaultX;
  float DefaultY;
  float DefaultZ;
  int32_t RightEye;
  float ProjectorY;
  float ProjectorZ;
};
static_assert(std::is_trivially_copyable_v<SQVRoundCaveMeasure>);
static_assert(sizeof(SQVRoundCaveMeasure) == 56);
static_assert(offsetof(SQVRoundCaveMeasure, AxisY) == 20);
static_assert(offsetof(SQVRoundCaveMeasure, Portrait) == 24);
static_assert(offsetof(SQVRoundCaveMeasure, RightEye) == 44);
static_assert(offsetof(SQVRoundCaveMeasure, ProjectorZ) == 52);

struct SQVRoundCaveAdjust {
  float HPos;
  float VPos;
  float HSize;
  float VSize;
  float HTrapezoid;
  float VTrapezoid;
  float HParallelogram;
  float VParallelogram;
  float HCushion;
  float VCushion;
  float VBarrel;
  float Rotation;
  float Blacklevel;
  float LeftEdge;
  float RightEdge;

  // Every value to [-1, 1]; Blacklevel, LeftEdge and RightEdge to [0, 1].
  // NaN, which no comparison catches, becomes 0.
  void Clamp() noexcept;
};
static_assert(std::is_trivially_copyable_v<SQVRoundCaveAdjust>);
static_assert(sizeof(SQVRoundCaveAdjust) == 60);
static_assert(offsetof(SQVRoundCaveAdjust, Rotation) == 44);
static_assert(offsetof(SQVRoundCaveAdjust, Blacklevel) == 48);
static_assert(offsetof(SQVRoundCaveAdjust, RightEdge) == 56);

// The limits of the measurement block's six geometry values, as the init
// buffer of types 19 and 20 carries them: (minimum, maximum) pairs.
struct SQVRoundCaveLimits {
  float Radius[2];
  float HeightCenter85[2];
  float Height85[2];
  float ChordWidth[2];
  float Angle[2];
  float AxisY[2];
};
static_assert(std::is_trivially_copyable_v<SQVRoundCaveLimits>);
static_assert(sizeof(SQVRoundCaveLimits) == 48);
static_assert(offsetof(SQVRoundCaveLimits, AxisY) == 40);

// The limits table.
extern const SQVRoundCaveLimits kQVRoundCaveLimits;

struct SQVRoundCaveParam {
  SQVRoundCaveMeasure measure;
  SQVRoundCaveAdjust adjust;

  SQVRoundCaveParam() noexcept { SetDefaults(); }

  // The defaults of both blocks.
  void SetDefaults() noexcept;

  // Type 19: the work buffer made exactly 56 bytes (another size is
  // replaced) holding the measurement block; type 20: 60 bytes holding the
  // adjustment block. Either way the init buffer is made the limits table.
  // 1 written; 0 no control data, no init buffer or no memory; -1 another
  // type (nothing changes).
  int ToCtrlData(SQVUMA_GUICtrlData* ctrl) const noexcept;

  // Type 19: takes the measurement block and clamps its six geometry values
  // to the limits table (the front end's copy of the limits is not trusted;
  // NaN becomes the minimum). Type 20: takes the adjustment block and clamps
  // it (SQVRoundCaveAdjust::Clamp). 1 taken; 0 no control data, init buffer
  // or work buffer, or a work buffer shorter than the block (the record
  // unchanged); -1 another type (nothing changes).
  int FromCtrlData(const SQVUMA_GUICtrlData* ctrl) noexcept;
};
static_assert(std::is_trivially_copyable_v<SQVRoundCaveParam>);
static_assert(sizeof(SQVRoundCaveParam) == 116);
static_assert(offsetof(SQVRoundCaveParam, adjust) == 56);
