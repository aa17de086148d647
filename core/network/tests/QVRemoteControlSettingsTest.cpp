// The HTTP control interface's start record and its defaults.

#include "core/network/QVRemoteControlSettings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(RemoteControlSettings, DefaultsOverwriteEveryField) {
  SQVRemoteControlSettings s;
  std::memset(static_cast<void*>(&s), 0xA5, sizeof(s));
  InitRemoteControlSettings(&s);
  EXPECT_EQ(s.tRole, 4);
  EXPECT_EQ(s.uidCore, -1);
  EXPECT_EQ(s.tProtocol, 1);
  EXPECT_EQ(s.port, 65535);
  for (char c : s.ip) ASSERT_EQ(c, 0);
  EXPECT_EQ(s.tmWaitForNTH, 15000u);
  EXPECT_EQ(s.tmWaitRequest, 15000u);
  EXPECT_EQ(s.tmWaitHandler, 10000u);
  EXPECT_EQ(s.value64, 0u);
  EXPECT_EQ(s.value32, 0);
  EXPECT_EQ(s.pContext, nullptr);
  EXPECT_EQ(s.tmWaitForCore, 5000u);
  EXPECT_EQ(s.tmCyclicWait, 2000u);
  EXPECT_EQ(s.bUseWaitingCoreRequests, 1);
  EXPECT_EQ(s.bEraseRTDataOnChange, 1);
  EXPECT_EQ(s.pCallback, nullptr);

  // The alignment gaps are zero too, so a copied record carries no stale
  // bytes.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&s);
  for (size_t i : {86u, 87u, 116u, 117u, 118u, 119u}) EXPECT_EQ(bytes[i], 0) << i;

  InitRemoteControlSettings(nullptr);  // ignored
}

}  // namespace
