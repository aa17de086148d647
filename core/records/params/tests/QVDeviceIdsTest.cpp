// Stored device ids resolved to present devices, and device labels.

#include "core/records/params/QVDeviceIds.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"

namespace {

namespace pt = platform::text;

SQVResourceSummary Device(std::u16string_view uid, int32_t resID) {
  SQVResourceSummary d;
  pt::CopyText(d.uidStr, uid);
  d.resID = resID;
  return d;
}

SQVDisplayDescriptor Descriptor(std::u16string_view displayId, int32_t index, std::u16string_view bound) {
  SQVDisplayDescriptor d;
  InitDisplayDescriptor(&d);
  pt::CopyText(d.strDispID, displayId);
  d.iIndex = index;
  pt::CopyText(d.monitor.device.DeviceID, bound);
  return d;
}

constexpr int32_t kAbs = kQVAbstractResourceIdBase;

class FindDeviceTest : public ::testing::Test {
 protected:
  const std::vector<SQVResourceSummary> devices_ = {
      Device(u"MONITOR\\ABC1234\\HDMI-1", 0),                    // 0
      Device(u"MONITOR\\ABC1234\\DP-2", 1),                      // 1
      Device(u"MONITOR\\XYZ0001\\SPLITWND_2x1_\\DP-3", 2),       // 2: a split part
      Device(u"ABSDEVICE\\DISPLAY\\{6B1F}\\0000", kAbs),         // 3: abstract
      Device(u"MONITOR\\OLD0001\\HDMI-9", kAbs + 1),             // 4: abstract, path-like id
      Device(u"CAM\\one", 5),                                    // 5: one backslash
      Device(u"\\lead\\x", 6),                                   // 6: backslash at the start
  };
  const std::vector<SQVDisplayDescriptor> descriptors_ = {
      Descriptor(u"MONITOR\\OLD5678\\HDMI-1", 0, u"MONITOR\\ABC1234\\HDMI-1"),
      Descriptor(u"MONITOR\\QRS0001\\DP-1", 4, u"MONITOR\\XYZ0001\\DP-3"),
      Descriptor(u"MONITOR\\OLD0001\\HDMI-9", -1, u"MONITOR\\ABC1234\\HDMI-1"),
      Descriptor(u"MONITOR\\ABC1234\\DP-2", 1, u"MONITOR\\ABC1234\\DP-2"),
      Descriptor(u"MONITOR\\GONE\\X", 3, u"MONITOR\\GONE\\X"),
      Descriptor(u"MONITOR\\NOBS\\A", 2, u"NOBACKSLASH"),
      // Would map the abstract id to the first display if abstract ids went
      // through descriptors.
      Descriptor(u"ABSDEVICE\\DISPLAY\\{6B1F}\\0000", 5, u"MONITOR\\ABC1234\\HDMI-1"),
      Descriptor(u"CAM\\one", 7, u"CAM\\one"),
      Descriptor(u"\\lead\\x", 8, u"\\lead\\x"),
  };
};

TEST_F(FindDeviceTest, TableOfIds) {
  struct Case {
    const char* what;
    const char16_t* id;
    bool withDescriptors;
    int32_t result, index, exact, count, notAbstract, descriptorIndex;
  };
  const Case cases[] = {
      // Through the descriptors.
      {"stored id bound to another present id", u"MONITOR\\OLD5678\\HDMI-1", true, 1, 0, 0, 1, 1, 0},
      {"bound to itself", u"MONITOR\\ABC1234\\DP-2", true, 1, 1, 1, 1, 1, 1},
      {"split id through the descriptor of its display", u"MONITOR\\QRS0001\\SPLITWND_2x1_\\DP-1", true, 1, 2, 0,
       1, 1, 4},
      {"unbound descriptor falls back to the abstract device", u"MONITOR\\OLD0001\\HDMI-9", true, 1, 4, 1, 1, 1,
       -1},
      {"bound device not present", u"MONITOR\\GONE\\X", true, 0, -1, 0, 0, 1, -1},
      {"no descriptor: only abstract devices count", u"MONITOR\\ABC1234\\HDMI-1", true, 0, -1, 0, 0, 1, -1},
      {"split id, bound id without backslash", u"MONITOR\\NOBS\\SPLITWND_1x2_\\A", true, 0, -1, 0, 0, 1, -1},
      {"one backslash", u"CAM\\one", true, 0, -1, 0, 0, 1, -1},
      {"backslash only at the start before the last", u"\\lead\\x", true, 0, -1, 0, 0, 1, -1},
      {"abstract id never goes through descriptors", u"ABSDEVICE\\DISPLAY\\{6B1F}\\0000", true, 1, 3, 1, 1, 0,
       -1},
      {"abstract prefix ignores abstract devices", u"ABSDEVICE\\DISPLAY\\{6B1F}\\0001", true, 0, -1, 0, 0, 0, -1},
      // Without descriptors.
      {"equal id", u"MONITOR\\ABC1234\\HDMI-1", false, 1, 0, 1, 1, 1, -1},
      {"one backslash is enough", u"CAM\\one", false, 1, 5, 1, 1, 1, -1},
      {"prefix of two devices: ambiguous", u"MONITOR\\ABC1234\\VGA-7", false, 1, 0, 0, 2, 1, -1},
      {"prefix of one device", u"MONITOR\\XYZ0001\\HDMI-4", false, 1, 2, 0, 1, 1, -1},
      {"prefix of an abstract device only", u"MONITOR\\OLD0001\\HDMI-7", false, 0, -1, 0, 0, 1, -1},
      {"abstract id, equal", u"ABSDEVICE\\DISPLAY\\{6B1F}\\0000", false, 1, 3, 1, 1, 0, -1},
      {"no backslash", u"ABSDEVICE", false, 0, -1, 0, 0, 1, -1},
      {"empty id", u"", false, 0, -1, 0, 0, 1, -1},
      {"null id", nullptr, true, 0, -1, 0, 0, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t index = 77, exact = 77, count = 77, notAbstract = 77, descriptorIndex = 77;
    const std::span<const SQVDisplayDescriptor> descriptors =
        c.withDescriptors ? std::span<const SQVDisplayDescriptor>(descriptors_) : std::span<const SQVDisplayDescriptor>();
    EXPECT_EQ(QVFindDeviceById(&index, &exact, &count, &notAbstract, &descriptorIndex, devices_, c.id, descriptors),
              c.result);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(exact, c.exact);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(notAbstract, c.notAbstract);
    EXPECT_EQ(descriptorIndex, c.descriptorIndex);
  }
}

TEST_F(FindDeviceTest, NoDevicesOptionalOutputsAndTheCoreArrays) {
  int32_t index = 5, exact = 5, count = 5, notAbstract = 5, descriptorIndex = 5;
  EXPECT_EQ(QVFindDeviceById(&index, &exact, &count, &notAbstract, &descriptorIndex, {},
                             u"ABSDEVICE\\DISPLAY\\{6B1F}\\0000", descriptors_),
            0);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(notAbstract, 1) << "not looked at without devices";
  EXPECT_EQ(descriptorIndex, -1);

  // Every output may be left out.
  EXPECT_EQ(QVFindDeviceById(nullptr, nullptr, nullptr, nullptr, nullptr, devices_, u"MONITOR\\OLD5678\\HDMI-1",
                             descriptors_),
            1);

  CQVArrayT<SQVResourceSummary> devices;
  for (const SQVResourceSummary& d : devices_) ASSERT_NE(devices.Append(&d), nullptr);
  CQVArrayT<SQVDisplayDescriptor> descriptors;
  for (const SQVDisplayDescriptor& d : descriptors_) ASSERT_NE(descriptors.Append(&d), nullptr);
  EXPECT_EQ(QVFindDeviceById(&index, &exact, &count, &notAbstract, &descriptorIndex, devices,
                             u"MONITOR\\QRS0001\\SPLITWND_2x1_\\DP-1", &descriptors),
            1);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(descriptorIndex, 4);
  // A null or empty descriptor array: the look-up without descriptors.
  EXPECT_EQ(QVFindDeviceById(&index, &exact, &count, &notAbstract, &descriptorIndex, devices,
                             u"MONITOR\\ABC1234\\HDMI-1", nullptr),
            1);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(exact, 1);
  CQVArrayT<SQVDisplayDescriptor> none;
  EXPECT_EQ(QVFindDeviceById(&index, &exact, &count, &notAbstract, &descriptorIndex, devices, u"CAM\\one", &none),
            1);
  EXPECT_EQ(index, 5);
  CQVArrayT<SQVResourceSummary> noDevices;
  EXPECT_EQ(QVFindDeviceById(&index, &exact, &count, &notAbstract, &descriptorIndex, noDevices, u"CAM\\one", &none),
            0);
}

// ---------------------------------------------------------------------------
// Labels

std::u16string Label(const char* name, const char16_t* path, int32_t index) {
  char16_t label[kQVDeviceLabelChars];
  std::memset(label, 0x55, sizeof label);
  QVFormatDeviceLabel(label, name, path, index);
  return std::u16string(pt::TextOf(label));
}

TEST(DeviceLabel, NumberNameAndHardwareId) {
  const std::string longName(200, 'x');
  const std::string name120(120, 'n');
  const std::string name123 = std::string(123, 'p') + "\xF0\x9F\x98\x80";  // then a surrogate pair
  const struct {
    const char* what;
    const char* name;
    const char16_t* path;
    int32_t index;
    std::u16string label;
  } cases[] = {
      {"index 0 alone", nullptr, nullptr, 0, u"D1 "},
      {"nothing", "", u"NOSLASH", -1, u""},
      {"monitor path adds the hardware id", "Beamer", u"MONITOR\\ABC1234\\HDMI-1", 2, u"D3 Beamer (ABC1234)"},
      {"path alone", nullptr, u"MONITOR\\ABC1234\\HDMI-1", -1, u" (ABC1234)"},
      {"no text between the backslashes", "Left", u"\\\\?\\DISPLAY#ABC1234#x", -1, u"Left"},
      {"one backslash", nullptr, u"CAM\\one", -1, u""},
      {"name converted from UTF-8", "Gr\xC3\xB6\xC3\x9F" "e", nullptr, 0, u"D1 Gr\u00F6\u00DFe"},
      {"largest index", nullptr, nullptr, INT32_MAX, u"D2147483648 "},
      {"long name cut at 127 units", longName.c_str(), u"MONITOR\\ABC1234\\HDMI-1", 0,
       u"D1 " + std::u16string(124, u'x')},
      {"hardware id cut where the label is full", name120.c_str(), u"MONITOR\\ABC1234\\HDMI-1", 0,
       u"D1 " + std::u16string(120, u'n') + u" (AB"},
      {"a surrogate pair is not split", name123.c_str(), nullptr, 0, u"D1 " + std::u16string(123, u'p')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Label(c.name, c.path, c.index), c.label) << c.what;
  }
  QVFormatDeviceLabel(nullptr, "x", nullptr, 0);  // ignored
}

TEST(DeviceLabel, UnusedTailIsZeroed) {
  char16_t label[kQVDeviceLabelChars];
  std::memset(label, 0x55, sizeof label);
  QVFormatDeviceLabel(label, "Beamer", nullptr, 0);
  for (size_t i = 9; i < kQVDeviceLabelChars; ++i) ASSERT_EQ(label[i], 0) << i;
}

}  // namespace
