#include "core/project/QVProjectManagerArea.h"

void SQVProjectManagerArea::Reset() {
  state = 0;
  ++resetCount;
}
