#include "core/runtime/base/QVByteCursor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

TEST(QVByteCursorTest, WritesLittleEndianFieldsAndReadsThemBack) {
  std::array<uint8_t, 31> bytes{};
  CQVByteWriter w(bytes.data(), bytes.size());
  ASSERT_EQ(w.WriteU16(0x0102), 1);
  ASSERT_EQ(w.WriteI32(-2), 1);
  ASSERT_EQ(w.WriteU32(0xA1B2C3D4u), 1);
  ASSERT_EQ(w.WriteI64(-0x0102030405060708LL), 1);
  ASSERT_EQ(w.WriteF32(1.5f), 1);
  ASSERT_EQ(w.WriteF64(-0.0), 1);
  ASSERT_EQ(w.WriteU8(0x7F), 1);
  EXPECT_EQ(w.Remaining(), 0u);

  const std::array<uint8_t, 10> head = {0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0xD4, 0xC3, 0xB2, 0xA1};
  for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(bytes[i], head[i]) << "byte " << i;
  // 1.5f = 0x3FC00000.
  EXPECT_EQ(bytes[18], 0x00);
  EXPECT_EQ(bytes[21], 0x3F);

  CQVByteReader r(bytes.data(), bytes.size());
  uint16_t u16 = 0;
  int32_t i32 = 0;
  uint32_t u32 = 0;
  int64_t i64 = 0;
  float f32 = 0;
  double f64 = 1;
  uint8_t u8 = 0;
  ASSERT_EQ(r.ReadU16(u16), 1);
  ASSERT_EQ(r.ReadI32(i32), 1);
  ASSERT_EQ(r.ReadU32(u32), 1);
  ASSERT_EQ(r.ReadI64(i64), 1);
  ASSERT_EQ(r.ReadF32(f32), 1);
  ASSERT_EQ(r.ReadF64(f64), 1);
  ASSERT_EQ(r.ReadU8(u8), 1);
  EXPECT_EQ(u16, 0x0102);
  EXPECT_EQ(i32, -2);
  EXPECT_EQ(u32, 0xA1B2C3D4u);
  EXPECT_EQ(i64, -0x0102030405060708LL);
  EXPECT_EQ(f32, 1.5f);
  EXPECT_TRUE(std::signbit(f64));
  EXPECT_EQ(u8, 0x7F);
  EXPECT_FALSE(r.IsUsable());
}

TEST(QVByteCursorTest, BigEndianWriterReversesMultiByteFields) {
  std::array<uint8_t, 10> bytes{};
  CQVByteWriterBE w(bytes.data(), bytes.size());
  ASSERT_EQ(w.WriteU16(0x01DA), 1);  // the SGI magic
  ASSERT_EQ(w.WriteI32(-2), 1);
  ASSERT_EQ(w.WriteF32(1.0f), 1);
  const std::array<uint8_t, 10> expected = {0x01, 0xDA, 0xFF, 0xFF, 0xFF, 0xFE, 0x3F, 0x80, 0x00, 0x00};
  EXPECT_EQ(bytes, expected);

  CQVByteReaderBE r(bytes.data(), bytes.size());
  uint16_t magic = 0;
  int32_t value = 0;
  float one = 0;
  ASSERT_EQ(r.ReadU16(magic), 1);
  ASSERT_EQ(r.ReadI32(value), 1);
  ASSERT_EQ(r.ReadF32(one), 1);
  EXPECT_EQ(magic, 0x01DA);
  EXPECT_EQ(value, -2);
  EXPECT_EQ(one, 1.0f);
}

TEST(QVByteCursorTest, ItemThatDoesNotFitIsRefusedWithoutMovingOrTouchingMemory) {
  std::array<uint8_t, 6> bytes{};
  bytes.fill(0xEE);
  CQVByteWriter w(bytes.data(), bytes.size());
  ASSERT_EQ(w.WriteU32(0x11223344u), 1);
  EXPECT_EQ(w.WriteU32(0x55667788u), -1);
  EXPECT_EQ(w.Cursor(), bytes.data() + 4);
  EXPECT_EQ(bytes[4], 0xEE);
  EXPECT_EQ(bytes[5], 0xEE);
  EXPECT_EQ(w.WriteU16(0x9999), 1);
  EXPECT_EQ(w.Write("x", 1), -1);
  EXPECT_EQ(w.Write("x", 0), 1) << "an empty item always fits";

  CQVByteReader r(bytes.data(), 5);
  uint32_t v = 0;
  ASSERT_EQ(r.ReadU32(v), 1);
  uint16_t tail = 0xABCD;
  EXPECT_EQ(r.ReadU16(tail), -1);
  EXPECT_EQ(tail, 0xABCD);
  EXPECT_EQ(r.Remaining(), 1u);
  EXPECT_EQ(r.Skip(2), -1);
  EXPECT_EQ(r.Take(2), nullptr);
  EXPECT_NE(r.Take(1), nullptr);
}

TEST(QVByteCursorTest, CursorWithoutMemoryIsUnusable) {
  CQVByteReader none;
  uint32_t v = 7;
  EXPECT_FALSE(none.IsUsable());
  EXPECT_EQ(none.ReadU32(v), 0);
  EXPECT_EQ(none.Skip(0), 0);
  EXPECT_EQ(v, 7u);

  CQVByteWriter nullData(nullptr, 16);
  EXPECT_EQ(nullData.WriteU32(1), 0);
  EXPECT_EQ(nullData.Remaining(), 0u);

  // An end before the cursor is no memory at all, never a huge remainder.
  std::array<uint8_t, 8> bytes{};
  CQVByteWriter inverted(bytes.data() + 4, bytes.data());
  EXPECT_EQ(inverted.WriteU8(1), 0);
  EXPECT_EQ(inverted.Remaining(), 0u);

  // At the end the cursor still has memory: items report -1, blocks check
  // IsUsable and report 0.
  CQVByteReader atEnd(bytes.data() + 8, bytes.data() + 8);
  EXPECT_FALSE(atEnd.IsUsable());
  EXPECT_EQ(atEnd.ReadU32(v), -1);
}

TEST(QVByteCursorTest, HugeLengthsAreRefusedNotWrapped) {
  std::array<uint8_t, 8> bytes{};
  CQVByteReader r(bytes.data(), bytes.size());
  uint8_t sink[1];
  EXPECT_EQ(r.Read(sink, std::numeric_limits<uint64_t>::max()), -1);
  EXPECT_EQ(r.Skip(std::numeric_limits<uint64_t>::max()), -1);
  EXPECT_EQ(r.Remaining(), 8u);
}

TEST(QVByteCursorTest, FourCcIsTheLittleEndianValueOfItsCharacters) {
  EXPECT_EQ(QVFourCC("YUY2"), 0x32595559u);
  EXPECT_EQ(QVFourCC("UYVY"), 0x59565955u);
  EXPECT_NE(QVFourCC("dvsd"), QVFourCC("DVSD")) << "codes are case-sensitive";
}

}  // namespace
