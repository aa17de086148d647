#pragma once
// Text files in the Windows product's text mode: lines end with CR LF, written
// explicitly. Readers take CR LF and LF alike, and a last line without a line
// end. Only a CR directly before LF belongs to the line end; a lone CR is part
// of the line, as it was for the Windows product's readers.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/AtomicFile.h"
#include "platform/fs/FsStatus.h"

namespace platform::fs {

inline constexpr std::string_view kCrLf = "\r\n";

// Appends `line` and CR LF.
void AppendLine(std::string& text, std::string_view line);
// Every line followed by CR LF; no lines gives an empty text.
std::string JoinLines(std::span<const std::string> lines);
// "a\r\nb\n" and "a\nb" both give {"a", "b"}; "a\n\n" gives {"a", ""}; an
// empty text gives no lines.
std::vector<std::string> SplitLines(std::string_view text);

// Reads a whole file, refusing (EFBIG) one larger than `maxBytes` before
// reading it and also one that grows past it while being read.
FsResult<std::string> ReadWholeFile(const std::filesystem::path& path, uint64_t maxBytes);
FsResult<std::vector<std::string>> ReadTextLines(const std::filesystem::path& path,
                                                 uint64_t maxBytes);

// Writes the lines with CR LF through the atomic writer.
FsStatus WriteTextLines(const std::filesystem::path& path, std::span<const std::string> lines,
                        const AtomicWriteOptions& options = {});
// Writes one line and CR LF to an open atomic writer.
FsStatus WriteLine(AtomicFileWriter& writer, std::string_view line);

// Reads a file line by line without holding it whole. A line longer than the
// limit (line end not counted) stops the reader with EOVERFLOW.
class TextLineReader {
 public:
  static constexpr size_t kDefaultMaxLine = 1024 * 1024;

  explicit TextLineReader(size_t maxLineBytes = kDefaultMaxLine);
  ~TextLineReader();
  TextLineReader(const TextLineReader&) = delete;
  TextLineReader& operator=(const TextLineReader&) = delete;

  FsStatus Open(const std::filesystem::path& path);
  // Next line without its line end. False at the end of the file or on an
  // error; Status() tells which.
  bool ReadLine(std::string& line);
  const FsStatus& Status() const noexcept { return status_; }
  void Close() noexcept;

 private:
  bool Fill();

  size_t maxLine_;
  int fd_ = -1;
  std::filesystem::path path_;
  std::string buffer_;
  size_t begin_ = 0;  // unread bytes are buffer_[begin_, end_)
  size_t end_ = 0;
  bool eof_ = false;
  FsStatus status_;
};

}  // namespace platform::fs
