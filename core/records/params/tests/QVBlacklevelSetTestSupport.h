#pragma once
// Building black-level adjustment sets and their control data for the tests.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/records/params/QVBlacklevelAdjustSet.h"
#include "core/records/params/tests/QVBlackLevelTestSupport.h"
#include "platform/text/FixedText.h"

namespace qv_blacklevel_set_test {

// A display calibration of display number `display` over w x h with `mains`
// full-size main contours.
inline void MakeCalib(SQVDisplayCalib& calib, int32_t display, int32_t w, int32_t h, int mains = 1) {
  calib.tScatterCorr = kQVScatterCorrDisplay;
  calib.srcPrjInfo.resID = display;
  platform::text::CopyText(calib.srcPrjInfo.uidStr, u"MON-" + std::u16string(1, char16_t(u'A' + display)));
  platform::text::CopyText(calib.srcPrjInfo.descStr, std::u16string_view(u"Projector"));
  calib.srcPrjInfo.rDimX = 100 * display;
  calib.srcPrjInfo.rDimY = 7;
  qv_blacklevel_test::SetWithFullContours(calib.BlacklevelContourSet, w, h, mains, 0, kQVOverlapBorderStick);
}

// A set holding records for the displays 0 .. n - 1 (ids 0 .. n - 1).
inline void Populate(SQVBlacklevelAdjustSet& set, int n, int32_t w = 16, int32_t h = 12) {
  for (int i = 0; i < n; ++i) {
    SQVDisplayCalib calib;
    MakeCalib(calib, i, w, h);
    set.AddFromDisplayCalib(&calib);
  }
}

// Control data that frees its buffers.
struct CtrlData {
  SQVUMA_GUICtrlData d{};
  CtrlData() = default;
  explicit CtrlData(uint32_t type) { d.CreateInitBuffer(type, nullptr, 0); }
  ~CtrlData() { QVDestroy(&d); }
  CtrlData(const CtrlData&) = delete;
  CtrlData& operator=(const CtrlData&) = delete;
  int32_t Init(int i) const {
    int32_t v;
    std::memcpy(&v, d.initBuffer + 4 * i, 4);
    return v;
  }
};

// A command of control type 82 with its work bytes.
inline void MakeCommand(CtrlData& c, int32_t code, int32_t viewId = -1, int32_t contour = 0, int32_t items = 0,
                        const void* work = nullptr, size_t workBytes = 0) {
  const int32_t init[4] = {code, viewId, contour, items};
  c.d.CreateInitBuffer(82, init, sizeof init);
  QVDestroyWorkBuffer(&c.d);
  if (workBytes > 0) QVCreateWorkBuffer(&c.d, workBytes, work);
}

template <typename T>
std::vector<uint8_t> Bytes(const std::vector<T>& values) {
  std::vector<uint8_t> out(values.size() * sizeof(T));
  if (!out.empty()) std::memcpy(out.data(), values.data(), out.size());
  return out;
}

}  // namespace qv_blacklevel_set_test
