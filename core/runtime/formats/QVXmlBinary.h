#pragma once
// XML text with a binary section: how the core stores large binary data next
// to XML (setup files, warp grids, image buffers, playlists).
//
// A file (or memory image) holds, in order:
//   framed text    FF FE, the byte length L of the text (u64, little-endian),
//                  L bytes of XML text in UTF-16LE;
//   or unframed    UTF-16LE XML text without byte-order mark, ending with
//                  "</Qelvar>" CR LF;
//   binary section the blocks one after another, in document order of their
//                  data elements, without gaps or alignment.
// The framed section starts at byte 10 + L.
//
// A block is described by a child element "data" of its owner:
//   binOffset    position in the binary section, 20 digits ("%.20I64u")
//   binSize      bytes the block occupies in the section, 20 digits
//   binSizeRaw   bytes before compression
//   bCompressed  0 raw (also absent or unknown), 3 zlib, 4 LZO1X-1,
//                5 the chunked block (refused by the reader)
// The fixed width lets a writer put the element in first and rewrite the
// numbers in place without changing the text's length. While a document is
// being built, binOffset may instead hold a block id (kQVXmlBlockIdBase and
// above) that the writer resolves when the document is written. Files of
// version 6.0.0 and older count kinds from 1: a positive value is raised by 2
// first.
//
// Readers never trust a length, offset or size from the data: each is bounded
// by the bytes actually present before anything is allocated or copied.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/runtime/base/QVArray.h"
#include "platform/xml/Node.h"

namespace platform::xml {
class Document;
}

inline constexpr uint32_t kQVXmlFrameHeaderSize = 10;  // FF FE + u64 length

// ---------------------------------------------------------------------------
// The text frame. Wide text buffers: count is the number of characters, the
// slot after the last holds a zero character.

// Reads the text frame of an open file at its current position and leaves the
// file at the first byte of the binary section. Framed: L must be non-zero,
// even and no larger than what the (regular) file still holds after the
// header; nothing is allocated before that is checked.
// Unframed: read in chunks until "</Qelvar>" CR LF, then the file is moved
// back to just after it. False (empty text, file position unspecified) for
// anything else.
bool QVReadXmlTextFromFile(CQVArrayT<char16_t>& text, std::FILE* file);
// The same over a memory image; *data and *remaining are advanced past the
// text only on success.
bool QVReadXmlTextFromMemory(CQVArrayT<char16_t>& text, const uint8_t** data, uint64_t* remaining);

// ---------------------------------------------------------------------------
// File version

// Major, minor, patch and build of a File element: "version" is up to three
// dot-separated integers (missing parts 0, each read as C atoi reads it),
// "build" an integer. Zeroed first; returns 1.
int QVReadFileVersionElement(int32_t version[4], platform::xml::Node fileElement);
// Version 6.0.0 and older number the compression kinds from 1.
bool QVUsesOldCompressionNumbering(const int32_t version[4]);

// ---------------------------------------------------------------------------
// The block map: the binary section read per data element, keyed by binOffset.

class SQVXmlBinaryBlockMap {
 public:
  // Reads the block of every "data" element below root (root included) from
  // the section: from an open file whose section starts at sectionStart, or
  // from memory. A block whose binOffset is missing or whose bytes do not lie
  // wholly inside the section is left out (reading it later fails with 75);
  // so is a block of size 0. The blocks together may not hold more bytes than
  // the section (a valid file never overlaps them): otherwise the map is
  // cleared and the result is -2. 1 done; -2 (map cleared) on a read failure
  // or when memory runs out.
  int LoadFromFile(std::FILE* file, uint64_t sectionStart, platform::xml::Node root);
  int LoadFromMemory(const uint8_t* section, uint64_t sectionSize, platform::xml::Node root);

  // Stores a copy of a block (replacing one at the same offset). False when
  // memory runs out.
  bool Put(uint64_t binOffset, const void* bytes, uint64_t size);
  // The block at binOffset; null when there is none.
  const std::vector<uint8_t>* Find(uint64_t binOffset) const;
  size_t Count() const noexcept { return blocks_.size(); }
  void Clear() noexcept { blocks_.clear(); }

 private:
  std::unordered_map<uint64_t, std::vector<uint8_t>> blocks_;
};

// Copies or expands the block of a data element into buffer (capacity bytes).
// 1: *outSize is the number of bytes produced, error 0. 0: *outSize 0 and
// *error set:
//   5   null buffer, zero capacity, null element, or a raw block of size 0
//   75  binSize or binSizeRaw above the capacity; binOffset missing or not in
//       the map; the block holds fewer bytes than binSize, or (raw copy) than
//       binSizeRaw says: nothing is ever copied beyond the bytes present
//   79  kind 5 (the chunked block is not read here)
//   117 zlib or LZO expansion failed (or a compressed block of binSize 0)
// version may be null (current numbering). outSize and error may be null.
int QVReadXmlBinaryBlock(uint64_t* outSize, void* buffer, uint64_t capacity, const SQVXmlBinaryBlockMap& map,
                         platform::xml::Node dataElement, const int32_t* version, int32_t* error);

// ---------------------------------------------------------------------------
// Writing

// Block ids of referenced blocks start here. A section offset never reaches
// this value, so the resolution tells an id from an offset by its size alone.
inline constexpr uint64_t kQVXmlBlockIdBase = 10000000000000000000ull;

// Collects the binary section while the owner elements are built, in two
// ways: AddBlock copies (and may compress) bytes into the section at once;
// QVWriteXmlBinaryBlock only refers to bytes that the caller keeps, by a
// block id in the element's binOffset. The resolution on saving
// (QVBuildFramedXml, QVSaveXmlWithBinary below) lays both out in document
// order and writes the final offsets. Addresses never reach any text.
class SQVXmlBinaryWriter {
 public:
  SQVXmlBinaryWriter() noexcept;

  // Compresses size bytes by kind (0 stored, 3 zlib at zlibLevel 1..9,
  // 4 LZO1X-1), appends them to the section and a "data" element to owner
  // that points at them. A compression that would not be shorter than the
  // data stores it raw instead (kind 0), as the core's writers do. 1 done;
  // 0 with error 5 for a null owner, no data or another kind; -1 with error
  // 43 when memory runs out or the element cannot be built, 117 when the
  // compressor fails.
  int AddBlock(platform::xml::Node owner, const void* data, uint64_t size, uint32_t kind, int32_t zlibLevel,
               int32_t* error);
  // The blocks that AddBlock stored, in the order it stored them.
  const std::vector<uint8_t>& Section() const noexcept { return section_; }
  // Forgets stored and referenced blocks; ids handed out before no longer
  // resolve (a document still holding one then fails to save).
  void Clear() noexcept;

 private:
  friend int QVWriteXmlBinaryBlock(platform::xml::Node* outElement, platform::xml::Node owner,
                                   SQVXmlBinaryWriter* writer, const void* bytes, uint64_t size);
  friend struct SQVXmlBlockLayout;

  struct SQVStored {
    uint64_t offset;
    uint64_t size;
  };
  struct SQVSpan {
    const uint8_t* bytes;
    uint64_t size;
  };

  std::vector<uint8_t> section_;
  std::vector<SQVStored> stored_;  // what AddBlock stored, by rising offset
  std::vector<SQVSpan> spans_;     // referenced blocks, indexed by id
  uint64_t idTag_;                 // tells this writer's ids from another's
};

// Writes a reference to size bytes at bytes: a "data" element, appended as
// the last child of owner, whose binOffset is a provisional block id (20
// digits, like an offset) under which the writer keeps the span; binSize
// and binSizeRaw are size (20 digits), bCompressed 0. Size 0 gives a "data"
// element without attributes and no span. The bytes are not copied: they
// must stay alive and unchanged until the document has been written
// (QVBuildFramedXml or QVSaveXmlWithBinary with this writer).
// 1 with *outElement the new element (outElement may be null); 0 with a null
// *outElement and nothing appended when owner cannot hold an element, the
// writer is missing, bytes is null for a non-zero size, the writer has no
// ids left, or memory runs out.
int QVWriteXmlBinaryBlock(platform::xml::Node* outElement, platform::xml::Node owner,
                          SQVXmlBinaryWriter* writer, const void* bytes, uint64_t size);

// Appends a "data" element with the four attributes (20-digit offset and
// size) to owner; null on failure.
platform::xml::Node QVAppendXmlDataElement(platform::xml::Node owner, uint64_t binOffset, uint64_t binSize,
                                           uint64_t binSizeRaw, int32_t kind);

// The framed form of a document with a section built elsewhere: FF FE, L,
// the document's text as UTF-16LE, the section as given. False when the text
// cannot be converted.
bool QVBuildFramedXml(std::string& out, const platform::xml::Document& document, const uint8_t* section,
                      uint64_t sectionSize);

// The framed form of a document whose blocks the writer holds. Every "data"
// element below the root with a binOffset and a non-zero binSize is resolved
// in document order: a block id to the referenced span (binSize, binSizeRaw
// and bCompressed 0 must still be as the reference wrote them), an offset to
// the block AddBlock stored there with that binSize. The section then holds
// those bytes one after another in document order, copied straight from the
// section and the spans, and each binOffset is written as the block's
// position in it. Elements without binOffset or with binSize 0 stay as they
// are. The document is left unchanged: its elements keep their ids, so it
// can be written again while the referenced bytes live.
// 1 done. -2, with out empty, when an element names an id or offset that the
// writer does not hold or its numbers are not the writer's (error 75), when
// the text cannot be converted or memory runs out (error 43).
int QVBuildFramedXml(std::string& out, platform::xml::Document& document, const SQVXmlBinaryWriter& binary,
                     int32_t* error);

// Writes that framed form through the atomic writer, the blocks straight
// from where they are. 1 done; -2 with error 75 or 43 as QVBuildFramedXml
// gives them (no file is written), 37 when the file cannot be written (the
// previous file stays).
int QVSaveXmlWithBinary(const std::filesystem::path& file, platform::xml::Document& document,
                        const SQVXmlBinaryWriter& binary, int32_t* error);

// Reads a file of either form: the text into document, every block into map.
// 1 done; -2 with error 21 when the file cannot be opened, 75 when the frame
// or the section cannot be read or the text is not well-formed XML (document
// and map are then empty).
int QVLoadXmlWithBinary(const std::filesystem::path& file, platform::xml::Document& document,
                        SQVXmlBinaryBlockMap& map, int32_t* error);
// The same from the bytes of a file in memory (as QVBuildFramedXml makes
// them); error 75 for anything that cannot be read.
int QVLoadXmlWithBinaryFromMemory(const uint8_t* bytes, uint64_t size, platform::xml::Document& document,
                                  SQVXmlBinaryBlockMap& map, int32_t* error);
