#include "core/records/params/QVDeviceIds.h"

#include <string>
#include <string_view>

#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"

namespace pt = platform::text;

namespace {

using Text = std::u16string_view;

constexpr Text kAbstractSegment = kQVAbstractDeviceSegment;
constexpr Text kSplitSegment = kQVSplitWindowSegment;

Text TextOfPointer(const char16_t* text) { return text != nullptr ? Text(text, pt::Utf16Length(text)) : Text(); }

bool IsAbstractDevice(const SQVResourceSummary& device) { return device.resID >= kQVAbstractResourceIdBase; }

// The first device whose uidStr is uid (only abstract devices when asked);
// -1 when none.
int32_t FirstWithUid(std::span<const SQVResourceSummary> devices, Text uid, bool abstractOnly) {
  for (size_t i = 0; i < devices.size(); ++i) {
    if (abstractOnly && !IsAbstractDevice(devices[i])) continue;
    if (pt::TextOf(devices[i].uidStr) == uid) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace

int32_t QVFindDeviceById(int32_t* index, int32_t* exact, int32_t* count, int32_t* notAbstract,
                         int32_t* descriptorIndex, std::span<const SQVResourceSummary> devices, const char16_t* id,
                         std::span<const SQVDisplayDescriptor> descriptors) {
  int32_t unusedIndex = 0;
  int32_t unusedExact = 0;
  int32_t unusedCount = 0;
  int32_t unusedNotAbstract = 0;
  int32_t unusedDescriptor = 0;
  if (index == nullptr) index = &unusedIndex;
  if (exact == nullptr) exact = &unusedExact;
  if (count == nullptr) count = &unusedCount;
  if (notAbstract == nullptr) notAbstract = &unusedNotAbstract;
  if (descriptorIndex == nullptr) descriptorIndex = &unusedDescriptor;

  *descriptorIndex = -1;
  auto fail = [&]() {
    *index = -1;
    *exact = 0;
    *count = 0;
    *descriptorIndex = -1;
    return 0;
  };
  auto found = [&](int32_t at, bool same, int32_t candidates) {
    *index = at;
    *exact = same ? 1 : 0;
    *count = candidates;
    return 1;
  };

  const Text text = TextOfPointer(id);
  const size_t firstSlash = text.find(u'\\');
  if (devices.empty() || text.empty() || firstSlash == Text::npos) {
    *notAbstract = 1;
    return fail();
  }
  const bool abstractId = text.substr(0, firstSlash) == kAbstractSegment;
  *notAbstract = abstractId ? 0 : 1;

  if (!descriptors.empty() && !abstractId) {
    const size_t last = text.rfind(u'\\');
    // The backslash before the last one; one at the very start does not
    // count.
    size_t before = Text::npos;
    for (size_t at = last; at-- > 1;) {
      if (text[at] == u'\\') {
        before = at;
        break;
      }
    }
    if (before == Text::npos) return fail();
    const Text splitPart = text.substr(before, last - before);  // "\SPLITWND_..."
    const bool split = splitPart.substr(1).starts_with(kSplitSegment);
    std::u16string key(text.substr(0, split ? before : text.size()));
    if (split) key += text.substr(last);

    const SQVDisplayDescriptor* served = nullptr;
    for (const SQVDisplayDescriptor& d : descriptors) {
      if (pt::TextOf(d.strDispID) == Text(key)) {
        served = &d;
        break;
      }
    }
    if (served != nullptr && served->iIndex >= 0) {
      const Text bound = pt::TextOf(served->monitor.device.DeviceID);
      std::u16string target(bound);
      if (split) {
        const size_t boundLast = bound.rfind(u'\\');
        if (boundLast == Text::npos) return fail();
        target = bound.substr(0, boundLast);
        target += splitPart;
        target += bound.substr(boundLast);
      }
      const int32_t at = FirstWithUid(devices, target, false);
      if (at >= 0) {
        *descriptorIndex = served->iIndex;
        return found(at, text == Text(target), 1);
      }
    }
    const int32_t at = FirstWithUid(devices, text, true);
    return at >= 0 ? found(at, true, 1) : fail();
  }

  const int32_t at = FirstWithUid(devices, text, false);
  if (at >= 0) return found(at, true, 1);
  const Text prefix = text.substr(0, text.rfind(u'\\') + 1);
  int32_t first = -1;
  int32_t candidates = 0;
  for (size_t i = 0; i < devices.size(); ++i) {
    if (IsAbstractDevice(devices[i]) || !pt::TextOf(devices[i].uidStr).starts_with(prefix)) continue;
    if (first < 0) first = static_cast<int32_t>(i);
    ++candidates;
  }
  return candidates > 0 ? found(first, false, candidates) : fail();
}

void QVFormatDeviceLabel(char16_t* label, const char* name, const char16_t* path, int32_t index) {
  if (label == nullptr) return;
  std::u16string text;
  if (index >= 0) {
    text = u"D";
    pt::AppendUtf8AsUtf16(text, std::to_string(static_cast<int64_t>(index) + 1));
    text += u' ';
  }
  if (name != nullptr) pt::AppendUtf8AsUtf16(text, name);
  const Text p = TextOfPointer(path);
  const size_t first = p.find(u'\\');
  const size_t second = first == Text::npos ? Text::npos : p.find(u'\\', first + 1);
  if (second != Text::npos && second > first + 1) {
    text += u" (";
    text += p.substr(first + 1, second - first - 1);
    text += u')';
  }
  pt::CopyText(label, kQVDeviceLabelChars, text);
}
