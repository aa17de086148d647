#pragma once
// Filling the points that a camera-to-projector grid measurement left
// invalid, and closing grid lines as chains of segments.
//
// A missing point is estimated from up to four chains of four valid points
// that run towards it (from the left, from above, from the right, from
// below): a cubic curve through each chain gives the direction in which the
// chain goes on, the length of the next step is predicted from the
// neighbouring grid lines, and the directions' estimates are combined by
// intersecting their lines. The estimation that drives this (which cells,
// in which order, storing each estimate before the next) looks at cells with
// QVAnalyseGridCandidate first.
//
// The grid is given as row pointers into rows of SQVVCPoint, with the last
// row and column index; a point is valid when bit 0 of fUse is set, and bit 5
// marks a point the estimation filled in itself (valid, not measured).
// Positions are the points' Position X/Y, in whatever unit the grid uses.
//
// Nothing here locks; the estimation owns the grid and the work record.

#include <cstdint>
#include <type_traits>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVWarpGrid.h"
#include "core/runtime/base/QVArray.h"

// Directions of a missing point's chains, in the order every table here uses.
inline constexpr int32_t kQVGridLeft = 0;
inline constexpr int32_t kQVGridUp = 1;
inline constexpr int32_t kQVGridRight = 2;
inline constexpr int32_t kQVGridDown = 3;

// Bit 5 of fUse: a point the estimation filled in.
inline constexpr int32_t kQVVCEstimated = 0x20;

// The chain length the extrapolation uses, and the run length the estimation
// asks QVAnalyseGridCandidate for.
inline constexpr int32_t kQVGridChainPoints = 4;

// What lies in one direction of a cell.
struct SQVGridCandidateDir {
  // The border bit of that side (4 left, 2 up, 8 right, 16 down); 0 when
  // the cell lies on that border (the entry is then all 0).
  int32_t tDir;
  // 1 when the neighbour on that side is valid.
  int32_t bNeighbourValid;
  // Cells from the neighbour outwards that share the neighbour's state.
  int32_t qRun;
  // Behind an invalid run: the valid cells that follow it (0 when the
  // invalid run reaches the border, and for a valid neighbour).
  int32_t qBehind;
};

struct SQVGridCandidate {
  int32_t row;
  int32_t col;
  // Directions whose neighbour is valid with a run of at least the minimum.
  int32_t qSupported;
  // Left, up, right, down.
  SQVGridCandidateDir dirs[4];
};
static_assert(sizeof(SQVGridCandidate) == 76);
static_assert(std::is_trivially_copyable_v<SQVGridCandidate>);

// 1 when direction d of the candidate offers a chain: a valid neighbour with
// a run of at least kQVGridChainPoints.
int QVIsGridDirectionUsable(const SQVGridCandidate& candidate, int32_t d) noexcept;

// Bits of SQVChainSegment::flags.
inline constexpr uint32_t kQVSegStartKnown = 1;
inline constexpr uint32_t kQVSegDirKnown = 2;
inline constexpr uint32_t kQVSegLengthKnown = 4;
inline constexpr uint32_t kQVSegTurnKnown = 8;

// One segment of a chain of points: from its start to the next point.
// Turns are signed radians between the previous segment's direction and
// this one's, positive clockwise in Position coordinates (Y up): rotating
// the previous direction by turn gives this one. A fresh slot has index -1.
struct SQVChainSegment {
  double index = -1.0;
  uint32_t flags = 0;
  double length = 0.0;
  double turn = 0.0;
  double x = 0.0;
  double y = 0.0;
  double ux = 0.0;
  double uy = 0.0;
};
static_assert(std::is_trivially_copyable_v<SQVChainSegment>);
static_assert(QVArrayTraits<SQVChainSegment>::kNewSlots == QVNewSlots::kDefault);

// Work record of one grid-point estimate.
struct SQVGridExtrapolation {
  // 1 when the last estimate succeeded.
  int32_t bDone = 0;
  int32_t row = -1;
  int32_t col = -1;
  SQVVCPoint result;
  // Per direction the four chain points from the far end to the point next
  // to the missing one, and that direction's estimate as fifth point when it
  // succeeded.
  CQVArrayT<SQVVCPoint> chains[4];
  // 2 x 3 doubles: the augmented system of a line intersection.
  SQVImgFrame solver;
  // Control points of the last chain curve.
  CQVArrayT<SQVVCVector> bezier;

  SQVGridExtrapolation() noexcept = default;
  ~SQVGridExtrapolation() { Release(); }
  SQVGridExtrapolation(const SQVGridExtrapolation&) = delete;
  SQVGridExtrapolation& operator=(const SQVGridExtrapolation&) = delete;

  // Frees the chains, the solver's frame and the curve, and resets bDone to
  // 0, row and col to -1 and result to a new point (its reserved word stays).
  // Harmless when repeated.
  void Release() noexcept;
};

// Estimates the candidate's missing point into work->result from the
// candidate's usable directions; limitDeg is the angle below which chords
// count as straight and opposite lines as collinear. Chains that would leave
// the grid or hold an invalid point are not used (the candidate may be
// older than the grid). 1 with bDone 1; 0 with bDone 0 for a missing work
// record, candidate or grid, a last row or column index below 1, a
// candidate outside the grid or without usable directions, or when no
// direction gave an estimate.
int QVExtrapolateGridPoint(SQVGridExtrapolation* work, const SQVGridCandidate* candidate,
                           const SQVVCPoint* const* rows, int32_t lastRow, int32_t lastCol,
                           double limitDeg) noexcept;

// The expected step length towards the candidate's cell per direction,
// from the parallel grid lines (weight 3/4) and from the cell's own line
// (1/4); 0 where neither gave a value. Returns how many directions have a
// prediction above 1e-7 (0 for missing input or a cell outside the grid).
// work is not used; it is there for the estimation's calling convention.
int QVPredictGridSpacing(SQVGridExtrapolation* work, double spacing[4], const SQVGridCandidate* candidate,
                         const SQVVCPoint* const* rows, int32_t lastRow, int32_t lastCol) noexcept;

// The cubic Bezier from chain[1] to chain[3] through chain[2], its inner
// control points bent along the chords chain[0]->chain[2] and
// chain[1]->chain[3] when those turn by more than the angle whose cosine is
// cosLimit. Stores P1, C1, C2, P3 in controls (count 4). 1; 0 unless count is
// 4, for degenerate chains, or when controls cannot hold four points
// (controls unchanged).
int QVFitChainBezier(CQVArrayT<SQVVCVector>* controls, const SQVVCPoint* chain, uint64_t count,
                     double cosLimit) noexcept;

// The point that continues a chain of four: along the curve's end tangent,
// at distance spacing from the last chain point (spacing not above 1e-7:
// the step the chain's own lengths predict). Texture goes on linearly;
// tangent distances 1.0, all else 0. 1, or 0 when the chain gives no
// direction (out unchanged).
int QVExtrapolateChainPoint(SQVGridExtrapolation* work, SQVVCPoint* out, const SQVVCPoint* chain,
                            uint64_t count, double spacing, double limitDeg) noexcept;

// Combines the estimates of the directions whose chain holds five points:
// intersections of crossing lines (left or right with up or down) first;
// without one, opposite pairs are intersected or averaged; without any pair,
// the first estimate is taken whole. solver is (re)allocated as needed.
// 1 with out set; 0 when no direction has an estimate or out is null.
int QVCombineDirectionEstimates(SQVVCPoint* out, const CQVArrayT<SQVVCPoint>* chains, SQVImgFrame* solver,
                                double limitDeg) noexcept;

// Turns count points (null for a missing point) into count - 1 segments
// with index, start, length, direction and turn where the points give them.
// A segment that turns by a right angle against the previous one keeps no
// turn and counts as bad, as does every segment without a direction.
// 1; 0 for a null list or segment array, a count below 1 or failed growth.
int QVChainToSegments(CQVArrayT<SQVChainSegment>* segments, int32_t* good, int32_t* bad,
                      const SQVVCPoint* const* points, int32_t count) noexcept;

// Bends (one turn increment for every segment) and scales (one factor for
// every length) the run of segments [first, after) so that, starting from
// the direction of the segment before the run, it ends nearer the start of
// segment after. Of the two increments that turn the run's end vector onto
// the target's line the one that brings it nearest is taken; a change that
// does not bring it nearer, or a run that already ends within 1e-7, is not
// made.
// 1 (also when nothing changed); 0 for an empty run, indices outside the
// array, no segment before the run, or a degenerate closing system.
int QVCloseSegmentRunForward(CQVArrayT<SQVChainSegment>* segments, uint64_t first, uint64_t after) noexcept;

// The same for the run [first, last] measured backwards from the segment
// after it (last + 1, which must exist) towards the start of first: the
// accepted increment is subtracted from the run's own turns. Only segments
// of the run change.
int QVCloseSegmentRunBackward(CQVArrayT<SQVChainSegment>* segments, uint64_t last, uint64_t first) noexcept;

// Describes cell (row, col): per direction whether the neighbour is valid,
// the run of cells in its state and, behind an invalid run, the next valid
// run. With radius above 0 the window of that radius around the cell must
// hold a measured cell (valid and not estimated). 1 with out filled; 0 (out
// not written) for a null grid or out, minRun not above 0, a cell outside
// 0..lastRow / 0..lastCol, or a window without a measured cell.
int QVAnalyseGridCandidate(SQVGridCandidate* out, int32_t row, int32_t col, const SQVVCPoint* const* rows,
                           int32_t lastRow, int32_t lastCol, int32_t radius, int32_t minRun) noexcept;
