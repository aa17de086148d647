#pragma once
// Small path and file helpers that the whole core shares: path tests and
// building, extension classes, parsed path records, folder listing and
// creation, file sizes and whole text files. The XML frame with its binary
// section is in QVXmlBinary.h (included below, so this header gives every
// file helper).
//
// Paths inside the program use '/', narrow text is UTF-8 and names compare
// case-sensitively. A path read from a stored file or received from another
// core may carry '\' and drive letters: convert it at that boundary
// (platform/fs/WinPath.h) before it reaches these helpers; QVExpandPath, whose
// source text usually comes from the settings file, does that itself.
//
// The helpers work on fixed buffers of kQVMaxPath characters where the
// records do; they never write past a buffer and return false (or 0) for null
// or empty input. Nothing here throws.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

#include "core/runtime/base/QVArray.h"
#include "platform/wintypes/WinTypes.h"

inline constexpr size_t kQVMaxPath = 260;
inline constexpr size_t kQVMaxName = 72;

// Whole text files are read into memory; larger ones are refused before any
// of them is read.
inline constexpr uint64_t kQVMaxTextFileBytes = 64ull * 1024 * 1024;

// ---------------------------------------------------------------------------
// File-extension classes

// Categories of QVClassifyFileExtension.
inline constexpr int32_t kQVFileCatFloatMap = 1;  // EXR, PFM
inline constexpr int32_t kQVFileCatMedia = 2;     // video; type 5 is the catch-all
inline constexpr int32_t kQVFileCatText = 3;      // text and data files
inline constexpr int32_t kQVFileCatModelDef = 4;  // model render definitions
inline constexpr int32_t kQVFileCatNone = 7;      // not classified

// Upper-cases an extension (without its dot) and maps it to a category and a
// type (table in the .cpp). Null: category 7 and false. Anything else is true;
// an unknown, empty or longer-than-5-character extension is media type 5.
bool QVClassifyFileExtension(int32_t* category, int32_t* type, const char* extension);

// ---------------------------------------------------------------------------
// Path records

// A parsed path. Byte layout kept: the export writers store lists of these.
struct SQVFilePathInfo {
  int32_t category;    // 7 when not classified
  int32_t type;        // -1 when not classified
  int32_t nameOffset;  // offset of the file name in path
  int32_t extOffset;   // offset of the extension's dot in path
  char path[kQVMaxPath];
  int32_t index;         // -1 after QVInitFilePathInfo
  uint8_t ownerData[8];  // cleared; free for the owner
};
static_assert(sizeof(SQVFilePathInfo) == 288);
static_assert(offsetof(SQVFilePathInfo, path) == 16);
static_assert(offsetof(SQVFilePathInfo, index) == 276);
static_assert(offsetof(SQVFilePathInfo, ownerData) == 280);

// An entry of the export writers' file lists.
struct SQVFileEntry {
  SQVFilePathInfo info;
  char16_t wideName[128];
  char name[kQVMaxName];
  uint8_t callerArea[520];  // cleared; free for the caller
};
static_assert(sizeof(SQVFileEntry) == 1136);
static_assert(offsetof(SQVFileEntry, wideName) == 288);
static_assert(offsetof(SQVFileEntry, name) == 544);
static_assert(offsetof(SQVFileEntry, callerArea) == 616);
static_assert(std::is_trivially_copyable_v<SQVFilePathInfo> && std::is_trivially_copyable_v<SQVFileEntry>);

// Clears the record (type and index -1), copies the path (false when it does
// not fit) and parses it with QVParseFilePath.
bool QVInitFilePathInfo(SQVFilePathInfo* info, const char* path, bool skipClassification);
// Parses info->path: the file name follows the last '/'; a name that is
// empty, starts with '.', has no dot or ends with its dot is refused
// (false, category 7). Otherwise records the offsets, sets category 3 and,
// unless skipClassification, classifies the extension.
bool QVParseFilePath(SQVFilePathInfo* info, bool skipClassification);
// Path and wide name must be non-empty and the path must parse; the wide name
// is cut to 127 characters, the narrow name to 71 bytes (cleared when null or
// empty). On any failure the whole entry is cleared (type and index -1).
bool QVInitFileEntry(SQVFileEntry* entry, const char* path, const char16_t* wideName, const char* name,
                     bool skipClassification);

// ---------------------------------------------------------------------------
// Paths

// The part after the last '/'; the path itself when it has none; null for
// null. (A colon is an ordinary file-name character here.)
const char* QVGetFileNamePart(const char* path);
const char16_t* QVGetFileNamePartW(const char16_t* path);

// Absolute means starting with '/'. Null is false.
bool QVIsAbsolutePath(const char* path);
bool QVIsAbsolutePathW(const char16_t* path);

// Builds an absolute path into out (outLength bytes with the NUL, at least 1).
// The source's '\' count as '/' (the text comes from the settings file); a
// source with a drive letter or a UNC name names a place on another machine
// and is refused. Text between two '$' is a placeholder: "userdoc" (any case)
// becomes the user's documents folder, any other placeholder is dropped with
// its '$'s, a lone '$' ends the text. A relative result is joined to the base
// folder, which must then be given and absolute. With trailingSeparator a
// missing final '/' is added, without it a final '/' is removed (not from "/"
// itself). False when anything does not fit or cannot be had.
bool QVExpandPath(char* out, size_t outLength, const char* source, const char* baseFolder,
                  bool trailingSeparator);

// An absolute folder stays as it is; a relative one is joined to a non-empty
// base folder and given a trailing '/'. False without a base or when the
// result does not fit kQVMaxPath characters.
bool QVMakeAbsoluteFolder(char folder[kQVMaxPath], const char* baseFolder);
bool QVMakeAbsoluteFolderW(char16_t folder[kQVMaxPath], const char16_t* baseFolder);

// True when both are non-empty and equal; otherwise, when exactly one is
// absolute, it begins with the base folder and what follows the base (one
// '/' after a base without a trailing one is skipped) begins with the
// relative one. Case-sensitive.
bool QVPathsMatch(const char* pathA, const char* pathB, const char* baseFolder);

// The new extension is extension from its last dot on (false when it has
// none). When the path's part from its last dot already equals it (exactly:
// names are case-sensitive) the path stays; otherwise that part is replaced,
// or the extension appended when the path has no dot. The last dot of the
// whole path counts, also in a folder name. False when it does not fit.
bool QVSetFileExtension(char path[kQVMaxPath], const char* extension);
bool QVSetFileExtensionW(char16_t path[kQVMaxPath], const char16_t* extension);

// Replaces each of  " & * / : < > ? \ |  by '_' in place, so the name is
// usable on every system the files travel to. True when anything was
// replaced; false for null or empty text.
bool QVSanitizeFileName(char* text);
bool QVSanitizeFileNameW(char16_t* text);
// The name the display records use for QVSanitizeFileNameW.
inline bool QVReplaceFileNameChars(char16_t* text) { return QVSanitizeFileNameW(text); }

// Access modes of QVDirectoryExists.
inline constexpr int32_t kQVAccessExists = 0;
inline constexpr int32_t kQVAccessRead = 1;
inline constexpr int32_t kQVAccessWrite = 2;
inline constexpr int32_t kQVAccessReadWrite = 3;

// True when the path is a folder and the access test of the mode passes. A
// trailing '/' makes no difference; "/" is true.
bool QVDirectoryExists(const char* path, int32_t mode);

// Creates every missing folder of an absolute path, from the root down, each
// new one with mode & 0755 (further limited by the umask): the system never
// creates group- or world-writable folders. Existing folders keep their mode.
// False for a path that is not absolute, has an empty level ("//"), or when a
// level cannot be created or exists as a file.
bool QVCreateDirectoryTree(const char* path, uint32_t mode = 0755);

// UTF-16 to narrow (UTF-8); text that is not valid UTF-16 (an unpaired
// surrogate) gives an empty string, as does null.
std::string WideToStdString(const char16_t* text);

// ---------------------------------------------------------------------------
// File search

inline constexpr uint32_t kQVFileAttributeReadOnly = 0x01;
inline constexpr uint32_t kQVFileAttributeDirectory = 0x10;
inline constexpr uint32_t kQVFileAttributeArchive = 0x20;  // every non-folder entry

// Clears the array, then appends the find record of every entry that matches
// the pattern: a folder followed by a last part with '*' and '?' wildcards
// ("/a/b/*.xml"; "*.*" matches every name, as it did on Windows), "." and ".."
// included when they match; a last part without wildcards names one entry.
// Matching is case-sensitive. False when nothing matched, the pattern is empty
// or the array cannot grow.
bool QVFindFiles(CQVArrayT<platform::WIN32_FIND_DATAA>& found, const char* pattern);
bool QVFindFilesW(CQVArrayT<platform::WIN32_FIND_DATAW>& found, const char16_t* pattern);

// Category 3 with a type of at most 3 (TXT, QVS, QVE, QVX).
bool QVIsCoreDataFileW(const char16_t* fileName);
// Category 1 or 2.
bool QVIsMediaFileW(const char16_t* fileName);

// ---------------------------------------------------------------------------
// Files

// True with the size when the file opens for reading and is not empty; false
// with size 0 otherwise.
bool QVGetFileSize(uint64_t* size, const char* path);

// Appends the whole content of a file to the byte array (emptying the array
// first when clear is set). A file larger than maxBytes is refused before any
// of it is read, and also when it grows past that while being read. 1 read;
// 0 for a null or empty path, a file that cannot be opened or read, or one
// that is too large or does not fit in memory: the array then has the count
// it had before the read (0 with clear), its elements unchanged.
int32_t QVReadFileToBuffer(CQVArrayT<uint8_t>& buffer, const char* path, int32_t clear,
                           uint64_t maxBytes = kQVMaxTextFileBytes);

// Wide text buffers: count is the number of characters and the slot after
// the last one holds a zero character (so buffer is a C string).

// Reads a whole narrow (UTF-8) text file into wide text; malformed bytes
// become U+FFFD. An empty file gives true and an empty text. False (empty
// text) when the file cannot be read or is larger than maxBytes.
bool QVLoadTextFileWide(CQVArrayT<char16_t>& text, const char* path, uint64_t maxBytes = kQVMaxTextFileBytes);
// converting != 0: as QVLoadTextFileWide. converting == 0: the file holds
// UTF-16 little-endian text, taken as it is (an odd last byte is dropped).
bool QVLoadTextFileW(CQVArrayT<char16_t>& text, const char16_t* path, int32_t converting,
                     uint64_t maxBytes = kQVMaxTextFileBytes);
// The rest of an open file from its position, as UTF-16 little-endian text
// (an odd last byte is dropped).
bool QVReadRemainingTextW(CQVArrayT<char16_t>& text, std::FILE* file,
                          uint64_t maxBytes = kQVMaxTextFileBytes);

#include "core/runtime/formats/QVXmlBinary.h"
