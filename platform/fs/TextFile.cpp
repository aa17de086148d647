#include "platform/fs/TextFile.h"

#include <cerrno>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::fs {

namespace {

constexpr size_t kReadChunk = 64 * 1024;

// One read, retried on EINTR; -1 with errno on failure.
ssize_t ReadSome(int fd, char* data, size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, data, size);
    if (got >= 0 || errno != EINTR) {
      return got;
    }
  }
}

}  // namespace

void AppendLine(std::string& text, std::string_view line) {
  text.append(line);
  text.append(kCrLf);
}

std::string JoinLines(std::span<const std::string> lines) {
  size_t size = 0;
  for (const std::string& line : lines) {
    size += line.size() + kCrLf.size();
  }
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) {
    AppendLine(text, line);
  }
  return text;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) {
      end = text.size();
    } else if (end > start && text[end - 1] == '\r') {
      --end;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = next;
  }
  return lines;
}

FsResult<std::string> ReadWholeFile(const std::filesystem::path& path, uint64_t maxBytes) {
  FsResult<std::string> result;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.status = FsStatus::Failure(errno, "cannot open", path);
    return result;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    result.status = FsStatus::Failure(errno, "cannot inspect", path);
  } else if (S_ISDIR(info.st_mode)) {
    result.status = FsStatus::Failure(EISDIR, "cannot read", path);
  } else if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > maxBytes) {
    result.status = FsStatus::Failure(
        EFBIG, "file larger than " + std::to_string(maxBytes) + " bytes refused", path);
  } else {
    std::string& data = result.value;
    if (S_ISREG(info.st_mode)) {
      data.reserve(static_cast<size_t>(info.st_size));
    }
    // Size reported by fstat is only a hint (the file may grow, /proc files
    // report 0), so the limit is enforced on the bytes actually read.
    for (;;) {
      const uint64_t room = maxBytes - data.size();
      // One byte past the limit is enough to know the file is too large.
      const size_t chunk = room >= kReadChunk ? kReadChunk : static_cast<size_t>(room) + 1;
      const size_t old = data.size();
      data.resize(old + chunk);
      const ssize_t got = ReadSome(fd, data.data() + old, chunk);
      if (got < 0) {
        result.status = FsStatus::Failure(errno, "cannot read", path);
        break;
      }
      data.resize(old + static_cast<size_t>(got));
      if (data.size() > maxBytes) {
        result.status = FsStatus::Failure(
            EFBIG, "file larger than " + std::to_string(maxBytes) + " bytes refused", path);
        break;
      }
      if (got == 0) {
        break;
      }
    }
  }
  ::close(fd);
  if (!result.status) {
    result.value.clear();
    result.value.shrink_to_fit();
  }
  return result;
}

FsResult<std::vector<std::string>> ReadTextLines(const std::filesystem::path& path,
                                                 uint64_t maxBytes) {
  FsResult<std::vector<std::string>> result;
  FsResult<std::string> whole = ReadWholeFile(path, maxBytes);
  if (!whole) {
    result.status = std::move(whole.status);
    return result;
  }
  result.value = SplitLines(whole.value);
  return result;
}

FsStatus WriteTextLines(const std::filesystem::path& path, std::span<const std::string> lines,
                        const AtomicWriteOptions& options) {
  return WriteFileAtomic(path, JoinLines(lines), options);
}

FsStatus WriteLine(AtomicFileWriter& writer, std::string_view line) {
  if (FsStatus status = writer.Write(line); !status) {
    return status;
  }
  return writer.Write(kCrLf);
}

TextLineReader::TextLineReader(size_t maxLineBytes) : maxLine_(maxLineBytes) {}

TextLineReader::~TextLineReader() { Close(); }

void TextLineReader::Close() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  buffer_.clear();
  begin_ = end_ = 0;
  eof_ = false;
}

FsStatus TextLineReader::Open(const std::filesystem::path& path) {
  Close();
  path_ = path;
  status_ = {};
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    status_ = FsStatus::Failure(errno, "cannot open", path);
    return status_;
  }
  struct stat info {};
  if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
    Close();
    status_ = FsStatus::Failure(EISDIR, "cannot read", path);
    return status_;
  }
  buffer_.resize(kReadChunk);
  return status_;
}

// Moves the unread bytes to the front and reads more behind them; false at
// the end of the file or on an error.
bool TextLineReader::Fill() {
  if (eof_ || fd_ < 0) {
    return false;
  }
  if (begin_ > 0) {
    buffer_.erase(0, begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (buffer_.size() - end_ < kReadChunk) {
    buffer_.resize(end_ + kReadChunk);
  }
  const ssize_t got = ReadSome(fd_, buffer_.data() + end_, buffer_.size() - end_);
  if (got < 0) {
    status_ = FsStatus::Failure(errno, "cannot read", path_);
    return false;
  }
  if (got == 0) {
    eof_ = true;
    return false;
  }
  end_ += static_cast<size_t>(got);
  return true;
}

bool TextLineReader::ReadLine(std::string& line) {
  if (!status_ || fd_ < 0) {
    return false;
  }
  size_t scanned = begin_;
  for (;;) {
    const std::string_view pending(buffer_.data() + scanned, end_ - scanned);
    const size_t found = pending.find('\n');
    if (found != std::string_view::npos) {
      size_t lineEnd = scanned + found;
      const size_t next = lineEnd + 1;
      if (lineEnd > begin_ && buffer_[lineEnd - 1] == '\r') {
        --lineEnd;
      }
      if (lineEnd - begin_ > maxLine_) {
        break;
      }
      line.assign(buffer_, begin_, lineEnd - begin_);
      begin_ = next;
      return true;
    }
    // A CR at the end may still be followed by LF: allow one byte of slack.
    if (end_ - begin_ > maxLine_ + 1) {
      break;
    }
    const size_t consumed = begin_;
    scanned = end_;
    if (!Fill()) {
      if (!status_) {
        return false;
      }
      if (end_ == begin_) {
        return false;
      }
      if (end_ - begin_ > maxLine_) {
        break;
      }
      line.assign(buffer_, begin_, end_ - begin_);
      begin_ = end_;
      return true;
    }
    scanned -= consumed;  // Fill moved the unread bytes to the front
  }
  status_ = FsStatus::Failure(EOVERFLOW,
                              "line longer than " + std::to_string(maxLine_) + " bytes in", path_);
  return false;
}

}  // namespace platform::fs
