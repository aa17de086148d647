#pragma once
// Presentation start parameter records as a presenter fills them, and their
// comparison, for the tests of the readers, merges and control data.

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "core/records/params/QVPresentStartParam.h"
#include "platform/text/FixedText.h"

namespace qv_pstart_test {

// A resource with every optional group set and offered; the capture-card set
// flags as a reader marks them (all but saturation, hue, video standard and
// equalisation).
inline SQVPresentResourceParam FullResource(int32_t tResource, int32_t tDevice, int32_t uid, int32_t seed) {
  SQVPresentResourceParam r;
  r.bUsed = 1;
  r.tResource = tResource;
  r.tDevice = tDevice;
  r.tDevClass = 2;
  r.iDevClassEnum = seed % 3;
  r.iOrderEnum = seed % 5;
  r.uid = uid;
  platform::text::CopyText(r.uidStr,
                           u"\\\\?\\display#" + std::u16string(1, static_cast<char16_t>(u'A' + seed % 26)));
  platform::text::CopyText(r.desc, u"Bühne links");
  r.fParamSet = r.fParamAvailable = 0x37;
  r.cropLeft = 10u + seed;
  r.cropTop = 20;
  r.cropRight = 30;
  r.cropBottom = 4000000000u;
  r.bAllowUpscaling = 1;
  r.dimMaxX = 1920;
  r.dimMaxY = 1200;
  r.fPartialParamSel = 0x11;
  int32_t v = seed;
#define QV_FILL(name, T)                        \
  r.VRGB_##name = static_cast<T>(v++ * 7 - 40); \
  r.slotVRGB_##name = 1;
  QV_VISION_RGB_LIST(QV_FILL)
#undef QV_FILL
  r.VRGB_HorScale = 4000000000u;
  r.slotVRGB_Saturation = r.slotVRGB_Hue = r.slotVRGB_VideoStandard = r.slotVRGB_Equalisation = 0;
  r.VRGB_iChannel = 3;
  r.qCntCacheFramesMin = 5;
  r.fCntCacheFrameDelayGet = 1.25f;
  return r;
}

// A record with options, a description, a playlist (unless empty) and three
// resources: a capture-card source with every group, an output display and a
// display compound without groups.
inline SQVPresentStartParam* SampleRecord(int32_t seed,
                                          std::u16string_view playlist = u"C:\\media\\show.qpl") {
  auto* p = new SQVPresentStartParam;
  p->bUsed = 1;
  p->uidPipe = 100 + seed;
  p->InDev_bAlwaysUsePreferedFormat = 1;
  p->InDev_tPrefCaptFormat = 17;
  p->InDev_fExtDevState = 0x102;
  p->InOutDev_UseContentCache = 1;
  p->InOutDev_tStereo = 2;
  p->OutDev_bSwapEyes = 1;
  p->OutDev_bFullScreen3D = 0;
  p->OutDev_bCompVSync = 1;
  platform::text::CopyText(p->Common_Desc, u"Pipe \"main\" <1> & Ünïcode");
  p->bStartOutput = 1;
  p->bRestart = -1;
  p->tmDelay = 4000000000u;
  p->Playlist = playlist;
  *p->resources.Append() = FullResource(kQVResourceSource, 2, 7 + seed, seed);
  SQVPresentResourceParam output;
  output.bUsed = 1;
  output.tResource = kQVResourceOutput;
  output.tDevice = 0;
  output.uid = 1;
  platform::text::CopyText(output.desc, u"Projector 1");
  *p->resources.Append() = output;
  SQVPresentResourceParam compound;
  compound.tResource = kQVResourceOutput;
  compound.tDevice = 3;
  compound.uid = 2;
  *p->resources.Append() = compound;
  return p;
}

inline void ExpectSameRecord(const SQVPresentStartParam& a, const SQVPresentStartParam& b) {
  EXPECT_EQ(std::memcmp(&a.Plain(), &b.Plain(), kQVPresentStartPlainBytes), 0);
  EXPECT_EQ(a.Playlist, b.Playlist);
  ASSERT_EQ(a.resources.count, b.resources.count);
  for (uint64_t i = 0; i < a.resources.count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::memcmp(&a.resources.buffer[i], &b.resources.buffer[i], kQVPresentResourceBytes), 0);
  }
}

}  // namespace qv_pstart_test
