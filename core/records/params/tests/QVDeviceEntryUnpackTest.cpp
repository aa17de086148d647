// Packed device lists come from other cores: damaged input must give -1 or a
// list that stays within the bytes received, never a crash, an over-read or
// an allocation sized by a bad count. Run under ASan too.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/records/params/QVCameraIntrinsics.h"
#include "core/records/params/QVDisplayDeviceParam.h"
#include "platform/text/FixedText.h"

using platform::text::CopyText;

namespace {

SQVIntrinsicParameter Intrinsic(int32_t width) {
  SQVIntrinsicParameter e;
  e.width = width;
  e.height = width / 2;
  e.FocalLengthX = e.FocalLengthY = 1000.0f;
  return e;
}

SQVModelPoseParameter3D Pose(double width) {
  SQVModelPoseParameter3D p;
  p.bFilled = 1;
  p.width = width;
  p.height = width / 2;
  p.ViewSize = {1.0, 0.5};
  return p;
}

std::vector<uint8_t> PackedDisplays() {
  SQVDisplayDeviceParamList list;
  for (int32_t k = 0; k < 3; ++k) {
    auto* e = new SQVDisplayDeviceParam;
    CopyText(e->Name, "DISPLAY");
    CopyText(e->Core, k == 1 ? "" : "core");
    for (int32_t i = 0; i < k + 1; ++i) {
      const SQVIntrinsicParameter in = Intrinsic(640 * (i + 1));
      e->Intrinsics.Append(&in);
    }
    for (int32_t i = 0; i < k; ++i) {
      const SQVModelPoseParameter3D p = Pose(800.0 * (i + 1));
      e->Poses.Append(&p);
    }
    list.Append(e);
  }
  std::vector<uint8_t> bytes(list.PackedSize(0));
  CQVByteWriter w(bytes.data(), bytes.size());
  EXPECT_EQ(list.Pack(w, 0), 1);
  return bytes;
}

std::vector<uint8_t> PackedCameras() {
  SQVCameraIntrinsicsList list;
  for (int32_t k = 0; k < 3; ++k) {
    const std::string name = "Cam " + std::to_string(k);
    for (int32_t i = 0; i < k + 1; ++i) list.PutIntrinsic(Intrinsic(640 * (i + 1)), name.c_str(), nullptr);
    for (int32_t i = 0; i < k; ++i) list.PutPose(Pose(800.0 * (i + 1)), name.c_str(), nullptr);
    SQVCamSpaceConvertParam c;
    c.tConvert = kQVCamConvertMapFile;
    c.width = 640;
    c.height = 320;
    c.dstWidth = c.dstHeight = 100;
    CopyText(c.mapFile, "/m.pfm");
    if (k != 1) list.PutConversion(c, name.c_str());
  }
  std::vector<uint8_t> bytes(list.PackedSize());
  CQVByteWriter w(bytes.data(), bytes.size());
  EXPECT_EQ(list.Pack(w), 1);
  return bytes;
}

// Truncations, single-byte flips, and whole int32 values planted anywhere
// (the counts sit at unknown places of a damaged stream).
std::vector<uint8_t> Damage(const std::vector<uint8_t>& valid, std::mt19937& rng) {
  std::vector<uint8_t> bytes = valid;
  const int kind = static_cast<int>(rng() % 3);
  if (kind == 0) {
    bytes.resize(rng() % bytes.size());
  } else if (kind == 1) {
    const int flips = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < flips; ++i) bytes[rng() % bytes.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
  } else {
    const int32_t values[] = {-1, INT32_MIN, INT32_MAX, 0x00FFFFFF, 2, static_cast<int32_t>(rng())};
    const int32_t value = values[rng() % std::size(values)];
    // Aligned to the 4-byte grid the counts lie on.
    const size_t at = (rng() % (bytes.size() / 4)) * 4;
    std::memcpy(bytes.data() + at, &value, 4);
  }
  return bytes;
}

template <typename Char, size_t N>
bool Terminated(const Char (&field)[N]) {
  return platform::text::BoundedLength(field, N) < N;
}

}  // namespace

TEST(QVDeviceEntryUnpackTest, DamagedDisplayListsNeverOverreachTheInput) {
  const std::vector<uint8_t> valid = PackedDisplays();
  std::mt19937 rng(20240611);
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::vector<uint8_t> bytes = Damage(valid, rng);
    SQVDisplayDeviceParamList list;
    CQVByteReader r(bytes.data(), bytes.size());
    const int32_t result = list.Unpack(r);
    if (bytes.empty()) {
      EXPECT_EQ(result, 0);
      continue;
    }
    ASSERT_TRUE(result == 1 || result == -1) << round;
    if (result == -1) {
      ++refused;
      EXPECT_EQ(list.count, 0) << round;
      EXPECT_EQ(list.first, nullptr) << round;
      continue;
    }
    uint64_t held = 0;
    for (const SQVDisplayDeviceParam* e = list.first; e != nullptr; e = e->next) {
      held += kQVDisplayDevicePlainSize + e->Intrinsics.capacity * sizeof(SQVIntrinsicParameter) +
              e->Poses.capacity * sizeof(SQVModelPoseParameter3D);
      EXPECT_TRUE(Terminated(e->Name) && Terminated(e->Core) && Terminated(e->Desc)) << round;
      EXPECT_TRUE(Terminated(e->Extern.PoseFile) && Terminated(e->Extern.IntrinsicFile) &&
                  Terminated(e->Extern.DisplacementFileX) && Terminated(e->Extern.DisplacementFileY))
          << round;
    }
    EXPECT_LE(held, bytes.size()) << round;
  }
  // The damage reached the checks, not only the padding.
  EXPECT_GT(refused, 900);
}

TEST(QVDeviceEntryUnpackTest, DamagedCameraListsNeverOverreachTheInput) {
  const std::vector<uint8_t> valid = PackedCameras();
  std::mt19937 rng(7);
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::vector<uint8_t> bytes = Damage(valid, rng);
    SQVCameraIntrinsicsList list;
    CQVByteReader r(bytes.data(), bytes.size());
    const int32_t result = list.Unpack(r);
    if (bytes.empty()) {
      EXPECT_EQ(result, 0);
      continue;
    }
    ASSERT_TRUE(result == 1 || result == -1) << round;
    if (result == -1) {
      ++refused;
      EXPECT_EQ(list.count, 0) << round;
      continue;
    }
    uint64_t held = 0;
    for (const SQVCameraIntrinsics* e = list.first; e != nullptr; e = e->next) {
      held += kQVCameraPlainSize + e->Intrinsics.capacity * sizeof(SQVIntrinsicParameter) +
              e->Poses.capacity * sizeof(SQVModelPoseParameter3D) +
              e->Conversions.capacity * sizeof(SQVCamSpaceConvertParam);
      EXPECT_TRUE(Terminated(e->Name) && Terminated(e->Desc)) << round;
      for (const SQVCamSpaceConvertParam& c : e->Conversions) {
        EXPECT_TRUE(Terminated(c.dstName) && Terminated(c.mapFile)) << round;
      }
    }
    EXPECT_LE(held, bytes.size()) << round;
  }
  EXPECT_GT(refused, 900);

  // Entry by entry, as the receivers read them: a damaged entry keeps only
  // what was within the input.
  for (int round = 0; round < 1000; ++round) {
    const std::vector<uint8_t> bytes = Damage(valid, rng);
    if (bytes.size() < 4) continue;
    CQVByteReader r(bytes.data() + 4, bytes.size() - 4);
    SQVCameraIntrinsics entry;
    while (entry.Unpack(r) == 1) {
    }
    EXPECT_LE(entry.Intrinsics.capacity * sizeof(SQVIntrinsicParameter) +
                  entry.Poses.capacity * sizeof(SQVModelPoseParameter3D) +
                  entry.Conversions.capacity * sizeof(SQVCamSpaceConvertParam),
              bytes.size())
        << round;
  }
}
