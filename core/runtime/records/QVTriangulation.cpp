#include "core/runtime/records/QVTriangulation.h"

#include <cstdlib>
#include <cstring>

void QVFreeTriangulation(SQVTriangulateIO* record) {
  if (record == nullptr) return;
  void* const lists[] = {
      record->pointlist,
      record->pointattributelist,
      record->pointmarkerlist,
      record->trianglelist,
      record->triangleattributelist,
      record->trianglearealist,
      record->neighborlist,
      record->segmentlist,
      record->segmentmarkerlist,
      record->holelist,
      record->regionlist,
      record->edgelist,
      record->edgemarkerlist,
      record->normlist,
  };
  static_assert(sizeof lists / sizeof lists[0] == 14);
  for (void* list : lists) std::free(list);
  std::memset(record, 0, sizeof *record);
}
