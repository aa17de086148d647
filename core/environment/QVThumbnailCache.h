#pragma once
// The thumbnail maker of the environment's thumbnail cache: it makes a
// square image of a media file (the image itself for files the image loader
// reads, a generic icon for anything else), saves it as PNG (BMP when PNG
// cannot be written), and loads the cache's index file QVTNS.ini. The
// look-up and the index writer are the environment's (QVEnvironment.h).
//
// Paths are wide text with '/' as separator; paths read from an index made
// on Windows have their backslashes turned into '/' when they are read.
//
// The cache is used under the environment's lock.

#include <cstdint>
#include <type_traits>

#include "core/records/image/QVImgBuffer.h"
#include "core/runtime/base/QVArray.h"

inline constexpr int32_t kQVThumbPathChars = 260;
inline constexpr int32_t kQVThumbDefaultSize = 256;
// Thumbnail kinds: how the file was written; 4 none.
inline constexpr int32_t kQVThumbKindBmp = 0;
inline constexpr int32_t kQVThumbKindPng = 2;
inline constexpr int32_t kQVThumbKindNone = 4;

// Where the source image sits in the square thumbnail.
struct SQVThumbRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct SQVThumbnailEntry {
  char16_t path[kQVThumbPathChars] = {};
  // The file name within path.
  int32_t nameOffset = 0;
  int32_t nameLength = 0;
  int32_t bDirectory = 0;
  // Modification time of the source as a file time (100 ns since 1601).
  uint64_t modTime = 0;
  char16_t thumbPath[kQVThumbPathChars] = {};
  SQVThumbRect rect;
  // The side of the square thumbnail in pixels.
  int32_t thumbSize = 0;
  int32_t kind = kQVThumbKindNone;
  // The source changed since the thumbnail was made.
  int32_t bOutdated = 0;

  void Clear() { *this = SQVThumbnailEntry{}; }
  // Clears the entry, then describes the file at path (length characters,
  // 1..259): path, name, folder flag, modification time. 1 when the file
  // exists; 0 otherwise (the path is then empty).
  int SetSource(const char16_t* source, int32_t length);
};
static_assert(std::is_trivially_copyable_v<SQVThumbnailEntry>);

struct SQVThumbnailCache {
  // The index file, and its folder (with its final '/'), which is also the
  // thumbnail folder.
  char16_t indexPath[kQVThumbPathChars] = {};
  char16_t indexFolder[kQVThumbPathChars] = {};
  // File time of the last Load.
  uint64_t loadTime = 0;
  int32_t thumbSize = kQVThumbDefaultSize;
  char16_t extension[4] = {u'b', u'm', u'p', 0};
  // Counter of the thumbnail file names; Load starts it from the time.
  uint64_t nameCounter = 0;
  CQVArrayT<SQVThumbnailEntry> entries;
  // The square thumbnail being made (BGRA).
  SQVImgBuffer work;
  // Set by Load: thumbnails can be made (stands in for the screen's drawing
  // context a Windows build keeps here).
  int32_t makerReady = 0;

  SQVThumbnailCache() = default;
  SQVThumbnailCache(const SQVThumbnailCache&) = delete;
  SQVThumbnailCache& operator=(const SQVThumbnailCache&) = delete;

  // Empty entries, size 256, extension "bmp", no paths, maker not ready.
  void Init();
  // As Init, keeping the entry array's memory.
  void Clear();
  // Frees entries and the work image, then Init.
  void Release();

  // Loads the index file at path (1..259 characters, else error 13 and
  // false). Entries whose thumbnail file is not readable are skipped;
  // entries whose source file is gone are skipped and their thumbnail file
  // deleted, but only a file named "TN_" + 16 hexadecimal digits + "." +
  // extension directly inside the index's folder: a planted line cannot
  // delete anything else. size > 0 sets the thumbnail size. True when the
  // cache is usable: an unreadable index or one without the byte-order mark
  // gives an empty cache, error 21 and true. False with 43 when the entry
  // list cannot grow.
  bool Load(const char16_t* path, int32_t* error, int32_t size);

  // A BGRA bitmap (one top-down frame) of the file: the image for a file
  // the image loader reads (shrunk to fit size x size only when a side is
  // more than twice size), otherwise the generic icon at size x size
  // (*isIcon 1). size < 1: the cache's size. False for a path without '/'
  // or an empty one.
  bool ExtractBitmap(SQVImgBuffer* bitmap, int32_t* isIcon, const char16_t* path, int32_t size);

  // Makes the thumbnail of source into target: the bitmap centred in a
  // square of side max(width, height, *size) (the side is written back to
  // *size when larger; *size <= 0 means the cache's size and is written
  // back), rect says where. PNG (compression level 5) gives kind 2, the BMP
  // fallback kind 0. 1 written; 0 not (kind 4, rect zero).
  int MakeThumbnail(int32_t* size, SQVThumbRect* rect, int32_t* kind, const char16_t* source,
                    const char16_t* target);
};

// The modification time of a file as a file time; false when it is missing.
bool QVThumbFileTime(const char16_t* path, uint64_t* modTime, int32_t* isDirectory);
// Whether path names a thumbnail file this cache made inside folder (which
// ends with '/'): folder + "TN_" + 16 hexadecimal digits + "." + extension
// ("png" or "bmp"), nothing more.
bool QVIsThumbnailFileName(const char16_t* folder, const char16_t* path);
