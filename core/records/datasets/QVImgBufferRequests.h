#pragma once
// The requests that every data set holding an image buffer or a
// mask-and-image list answers alike, served by one handler:
//
//   kQVReqImgBufferState    read   SQVImgBufferState of the buffer
//   kQVReqImgBuffer         read   pointer slot: the buffer's address
//   kQVReqCurrentFrame      read   pointer slot: the current frame (null when none)
//                           write  SQVImgFrame copied into the current frame
//   kQVReqImgFormat         read   copy of the format
//                           write  SQVImgBuffer::Create with the format (null
//                                  releases the frames)
//   kQVReqFrameIndex        read   int32: the current index, -1 when the
//                                  buffer has no frames
//                           write  int32: a negative value selects none, a
//                                  value at or beyond the frame count is
//                                  refused (0), null selects the index plus
//                                  one under the same rules
//   kQVReqMaskImageList     write  the list copied in (Assign; a failed copy
//                                  -1), null clears it
//   kQVReqMaskImageListPtr  read   pointer slot: the list's address
//
// Writing a frame: the data set's own current frame (a caller that filled it
// in place) answers 1 at once; a frame of the same byte size and row count is
// copied (SQVImgFrame::CopyFrom; a failed copy -1); any other frame, also
// when there is no current frame to copy into, is refused with the class's
// answer.
//
// The classes differ only in the few rules of SQVImgRequestRules, and in who
// may write and which change bits a request sets, which their item table
// says:
//
//   static constexpr SQVImgRequestRules kImgRules{.otherFrame = 0, .clearOnCreate = true};
//   static const SQVDataSetItem rows[] = {
//       QVItemImgRequest<kQVReqImgBufferState, &C::img>(),
//       QVItemImgRequest<kQVReqCurrentFrame, &C::img, kImgRules>().OwnerWrite(),
//       QVItemImgRequest<kQVReqFrameIndex, &C::img>(),
//       QVItemMaskImageListRequest<kQVReqMaskImageList, &C::maskImages>().MarkOnOtherWrite(0x4),
//       ...
//   };
//
// Data sets with several image buffers (an array member) answer, for buffer
// i, the quadruple of codes Base + 4i .. Base + 4i + 3 with the meanings of
// kQVReqImgBufferState, kQVReqCurrentFrame, kQVReqImgFormat and
// kQVReqFrameIndex on that buffer; a mask of buffer indices makes their
// format writes owner-only:
//
//   QVItemImgQuadruples<kQVReqImgQuadruples, &C::images, kImgRules>(0x1u << 2),
//
// A class not built on the item table calls QVImgBufferRequest and
// QVMaskImageListRequest from its ReadRequest and WriteRequest. Neither locks: the item
// rows run them under the data set's request mutex (a class of its own
// serialises them with its other requests), and an address they hand out is
// valid only while the caller keeps its hold.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/records/datasets/QVDataSetItems.h"
#include "core/records/image/QVImgBuffer.h"
#include "core/runtime/base/QVDataSetRequests.h"

// Which frame a read of kQVReqCurrentFrame hands out.
enum class EQVFrameRead : uint8_t {
  kCurrent,  // the current frame
  kFirst,    // frame 0, whatever the index (single-frame producers)
};

// What a write of kQVReqCurrentFrame with a null buffer does.
enum class EQVFrameNull : uint8_t {
  kFail,    // -1
  kClear,   // clears the current frame (SQVImgFrame::Clear); -1 when there is none
  kIgnore,  // 1 without effect
};

// The rules in which the image-buffer data sets differ. Usable as a template
// argument, so an item row carries them.
struct SQVImgRequestRules {
  EQVFrameRead frameRead = EQVFrameRead::kCurrent;
  EQVFrameNull frameNull = EQVFrameNull::kFail;
  // The answer to a frame of another size or row count: -1, or 0 where the
  // class treats it as a refusal.
  int32_t otherFrame = -1;
  // kQVReqImgFormat write: the frames are cleared, also those that keep their
  // size.
  bool clearOnCreate = false;
};

// The shared request each member of an image-buffer quadruple stands for.
inline constexpr uint32_t kQVImgQuadrupleCodes[4] = {kQVReqImgBufferState, kQVReqCurrentFrame, kQVReqImgFormat,
                                                     kQVReqFrameIndex};

// The directions in which a code of this handler is answered (0 for other
// codes).
constexpr uint8_t QVImgRequestDirs(uint32_t code) {
  switch (code) {
    case kQVReqImgBufferState:
    case kQVReqImgBuffer:
    case kQVReqMaskImageListPtr:
      return kQVItemRead;
    case kQVReqCurrentFrame:
    case kQVReqImgFormat:
    case kQVReqFrameIndex:
      return kQVItemReadWrite;
    case kQVReqMaskImageList:
      return kQVItemWrite;
    default:
      return 0;
  }
}

// Serves one image-buffer request (dir kQVItemRead or kQVItemWrite) on the
// buffer. Reads need a buffer; a write's null buffer follows the code's null
// rule. -1 for a code or direction it does not answer.
int QVImgBufferRequest(SQVImgBuffer& img, const SQVImgRequestRules& rules, uint8_t dir, uint32_t code,
                       void* buffer) noexcept;

// What the mask-and-image list requests need of the class's list: Assign
// makes it equal to another list (true on success), Clear deletes every entry.
template <typename TList>
concept QVMaskImageListLike = requires(TList& list, const TList& other) {
  { list.Assign(other) } -> std::convertible_to<bool>;
  list.Clear();
};

// Serves one mask-and-image list request on the list; -1 for a code or
// direction it does not answer.
template <QVMaskImageListLike TList>
int QVMaskImageListRequest(TList& list, uint8_t dir, uint32_t code, void* buffer) {
  if (dir == kQVItemWrite && code == kQVReqMaskImageList) {
    if (buffer == nullptr) {
      list.Clear();
      return 1;
    }
    return list.Assign(*static_cast<const TList*>(buffer)) ? 1 : -1;
  }
  if (dir == kQVItemRead && code == kQVReqMaskImageListPtr) {
    if (buffer == nullptr) return -1;
    *static_cast<void**>(buffer) = &list;
    return 1;
  }
  return -1;
}

namespace qv_items {

template <auto Member>
auto& MemberIn(CQVItemDataSet& ds) {
  using M = MemberOf<decltype(Member)>;
  return static_cast<typename M::Class&>(ds).*Member;
}

template <uint32_t Code, auto Img, SQVImgRequestRules Rules>
int ImgRequest(CQVItemDataSet& ds, uint8_t dir, void* buffer) {
  return QVImgBufferRequest(MemberIn<Img>(ds), Rules, dir, Code, buffer);
}
template <uint32_t Code, auto Img, SQVImgRequestRules Rules>
int ImgRead(CQVItemDataSet& ds, void* buffer, CQVAgent*) {
  return ImgRequest<Code, Img, Rules>(ds, kQVItemRead, buffer);
}
template <uint32_t Code, auto Img, SQVImgRequestRules Rules>
int ImgWrite(CQVItemDataSet& ds, void* buffer, CQVAgent*) {
  return ImgRequest<Code, Img, Rules>(ds, kQVItemWrite, buffer);
}

template <uint32_t Code, auto List>
int ListRead(CQVItemDataSet& ds, void* buffer, CQVAgent*) {
  return QVMaskImageListRequest(MemberIn<List>(ds), kQVItemRead, Code, buffer);
}
template <uint32_t Code, auto List>
int ListWrite(CQVItemDataSet& ds, void* buffer, CQVAgent*) {
  return QVMaskImageListRequest(MemberIn<List>(ds), kQVItemWrite, Code, buffer);
}

template <auto Imgs, size_t I>
SQVImgBuffer& ImgAt(CQVItemDataSet& ds) {
  return MemberIn<Imgs>(ds)[I];
}
template <uint32_t Code, auto Imgs, size_t I, SQVImgRequestRules Rules>
int ImgSlotRead(CQVItemDataSet& ds, void* buffer, CQVAgent*) {
  return QVImgBufferRequest(ImgAt<Imgs, I>(ds), Rules, kQVItemRead, Code, buffer);
}
template <uint32_t Code, auto Imgs, size_t I, SQVImgRequestRules Rules>
int ImgSlotWrite(CQVItemDataSet& ds, void* buffer, CQVAgent*) {
  return QVImgBufferRequest(ImgAt<Imgs, I>(ds), Rules, kQVItemWrite, Code, buffer);
}

// A custom row of the code in the directions asked for that the code has.
// The handlers see null writes (their own null rules apply).
constexpr SQVDataSetItem SharedRow(uint32_t code, uint8_t dir, QVItemHandlerFn read, QVItemHandlerFn write) {
  SQVDataSetItem r;
  r.code = code;
  r.dir = static_cast<uint8_t>(dir & QVImgRequestDirs(code));
  r.shape = EQVItemShape::kCustom;
  if ((r.dir & kQVItemRead) != 0) r.read = read;
  if ((r.dir & kQVItemWrite) != 0) r.write = write;
  return r;
}

}  // namespace qv_items

// The item row of an image-buffer request on the class's SQVImgBuffer member
// Img, in the directions of dir that the code has.
template <uint32_t Code, auto Img, SQVImgRequestRules Rules = SQVImgRequestRules{}>
constexpr SQVDataSetItem QVItemImgRequest(uint8_t dir = kQVItemReadWrite) {
  static_assert(std::same_as<typename qv_items::MemberOf<decltype(Img)>::Type, SQVImgBuffer>,
                "the member is the data set's image buffer");
  static_assert(Code != kQVReqMaskImageList && Code != kQVReqMaskImageListPtr && QVImgRequestDirs(Code) != 0,
                "an image-buffer request");
  return qv_items::SharedRow(Code, dir, &qv_items::ImgRead<Code, Img, Rules>,
                             &qv_items::ImgWrite<Code, Img, Rules>);
}

// The item row of a mask-and-image list request on the class's list member.
template <uint32_t Code, auto List>
constexpr SQVDataSetItem QVItemMaskImageListRequest(uint8_t dir = kQVItemReadWrite) {
  static_assert(QVMaskImageListLike<typename qv_items::MemberOf<decltype(List)>::Type>);
  static_assert(Code == kQVReqMaskImageList || Code == kQVReqMaskImageListPtr,
                "a mask-and-image list request");
  return qv_items::SharedRow(Code, dir, &qv_items::ListRead<Code, List>, &qv_items::ListWrite<Code, List>);
}

namespace qv_items {

template <uint32_t Base, auto Imgs, SQVImgRequestRules Rules, size_t I, size_t K>
constexpr SQVDataSetItem ImgQuadrupleRow(uint32_t ownerFormatWrites) {
  constexpr uint32_t kShared = kQVImgQuadrupleCodes[K];
  // The row answers its own code in the directions of the shared code.
  SQVDataSetItem r = SharedRow(kShared, kQVItemReadWrite, &ImgSlotRead<kShared, Imgs, I, Rules>,
                               &ImgSlotWrite<kShared, Imgs, I, Rules>);
  r.code = static_cast<uint32_t>(Base + 4 * I + K);
  if (kShared == kQVReqImgFormat && ((ownerFormatWrites >> I) & 1u) != 0) r = r.OwnerWrite();
  return r;
}

template <uint32_t Base, auto Imgs, SQVImgRequestRules Rules, size_t... Slot>
constexpr std::array<SQVDataSetItem, sizeof...(Slot)> ImgQuadrupleRows(uint32_t ownerFormatWrites,
                                                                       std::index_sequence<Slot...>) {
  return {ImgQuadrupleRow<Base, Imgs, Rules, Slot / 4, Slot % 4>(ownerFormatWrites)...};
}

}  // namespace qv_items

// The rows of the image-buffer quadruples of every buffer of the class's
// array member Imgs (SQVImgBuffer[N]): codes Base to Base + 4N - 1. Bit i of
// ownerFormatWrites makes the format write of buffer i owner-only.
template <uint32_t Base, auto Imgs, SQVImgRequestRules Rules = SQVImgRequestRules{}>
constexpr auto QVItemImgQuadruples(uint32_t ownerFormatWrites = 0) {
  using Array = typename qv_items::MemberOf<decltype(Imgs)>::Type;
  static_assert(std::is_array_v<Array> && std::same_as<std::remove_extent_t<Array>, SQVImgBuffer>,
                "the member is an array of image buffers");
  constexpr size_t kBuffers = std::extent_v<Array>;
  static_assert(Base >= kQVReqFirst && Base + 4 * kBuffers - 1 <= kQVReqLast, "codes within the numbering");
  return qv_items::ImgQuadrupleRows<Base, Imgs, Rules>(ownerFormatWrites, std::make_index_sequence<4 * kBuffers>{});
}
