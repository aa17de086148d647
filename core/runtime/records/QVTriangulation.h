#pragma once
// The input and output record of the Triangle library's triangulation: the
// lists are malloc'ed by the library (or by the caller for the input) and
// given back with the C run-time's free. Field order, names and widths
// follow the library's record (coordinates as doubles, ints 32-bit), so
// the record can be handed to the library as it stands.

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct SQVTriangulateIO {
  double* pointlist;
  double* pointattributelist;
  int32_t* pointmarkerlist;
  int32_t numberofpoints;
  int32_t numberofpointattributes;

  int32_t* trianglelist;
  double* triangleattributelist;
  double* trianglearealist;
  int32_t* neighborlist;
  int32_t numberoftriangles;
  int32_t numberofcorners;
  int32_t numberoftriangleattributes;

  int32_t* segmentlist;
  int32_t* segmentmarkerlist;
  int32_t numberofsegments;

  double* holelist;
  int32_t numberofholes;

  double* regionlist;
  int32_t numberofregions;

  int32_t* edgelist;
  int32_t* edgemarkerlist;
  double* normlist;
  int32_t numberofedges;
};
static_assert(offsetof(SQVTriangulateIO, trianglelist) == 32);
static_assert(offsetof(SQVTriangulateIO, numberofcorners) == 68);
static_assert(offsetof(SQVTriangulateIO, segmentlist) == 80);
static_assert(offsetof(SQVTriangulateIO, holelist) == 104);
static_assert(offsetof(SQVTriangulateIO, regionlist) == 120);
static_assert(offsetof(SQVTriangulateIO, normlist) == 152);
static_assert(sizeof(SQVTriangulateIO) == 168);
static_assert(std::is_trivially_copyable_v<SQVTriangulateIO>);

// Frees every list the record holds and zeroes the record, counts included;
// null is ignored. The library passes the input's hole and region lists on
// to the output record: clear those two pointers in one of the records
// before both are freed.
void QVFreeTriangulation(SQVTriangulateIO* record);
