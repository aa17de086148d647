#include "core/records/params/QVICParam.h"

#include <cstring>

void SQVICParam::Reset() noexcept {
  // Every field not named below is 0.
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  ICImgW = 1;
  ICImgH = 1;
  ICFocal0 = 1.0f;
  ICFocal1 = 1.0f;
  ICPolarRadius = 1.0f;
  // 50, 90, 50 and 180 degrees.
  ICEquiRectParam00 = 0.87266463f;
  ICEquiRectParam01 = 1.5707964f;
  ICEquiRectParam02 = 0.87266463f;
  ICEquiRectParam03 = 3.1415927f;
  ICEquiRectParam10 = 0.99995f;
  ICEquiRectParam11 = 0.9992f;
  ICEquiRectParam12 = 1.0f;
  ICEquiRectParam13 = 1.0f;
  ICROI_W = 1.0f;
  ICROI_H = 1.0f;
}

int SQVICParam::Pack(CQVByteWriter& cursor) const noexcept {
  if (!cursor.IsUsable()) return 0;
  return cursor.Write(this, sizeof(*this));
}

int SQVICParam::Unpack(CQVByteReader& cursor) noexcept {
  if (!cursor.IsUsable()) return 0;
  SQVICParam read;
  const int result = cursor.Read(&read, sizeof(read));
  if (result == 1) *this = read;
  return result;
}
