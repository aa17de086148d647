#include "platform/testsupport/Golden.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/fs/AtomicFile.h"
#include "platform/fs/Folders.h"
#include "platform/fs/TextFile.h"

#ifndef NUVEXA_SOURCE_DIR
#error "NUVEXA_SOURCE_DIR must be defined by the build"
#endif

namespace platform::testsupport {

namespace {

constexpr uint64_t kMaxGoldenBytes = 256ull * 1024 * 1024;
constexpr size_t kMaxShownBytes = 200;

// Bytes of one line (with its line end) in a readable, unambiguous form.
std::string Show(std::string_view line) {
  std::string out = "\"";
  const size_t shown = std::min(line.size(), kMaxShownBytes);
  for (size_t i = 0; i < shown; ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += "\"";
  if (line.size() > shown) {
    out += " ... (" + std::to_string(line.size() - shown) + " more bytes)";
  }
  return out;
}

// The line (line end included) of `text` that starts at `start`.
std::string ShowLineAt(std::string_view text, size_t start) {
  if (start >= text.size()) {
    return "<end of file>";
  }
  const size_t newline = text.find('\n', start);
  const size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
  return Show(text.substr(start, end - start));
}

size_t CountLines(std::string_view text) {
  const size_t newlines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  return newlines + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

}  // namespace

std::string NormaliseLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string DescribeFirstDifference(std::string_view golden, std::string_view produced) {
  if (golden == produced) {
    return {};
  }
  const size_t common = std::min(golden.size(), produced.size());
  size_t offset = 0;
  while (offset < common && golden[offset] == produced[offset]) {
    ++offset;
  }
  const size_t lineNumber =
      static_cast<size_t>(std::count(golden.begin(), golden.begin() + offset, '\n')) + 1;
  const size_t lastNewline = golden.substr(0, offset).rfind('\n');
  const size_t lineStart = lastNewline == std::string_view::npos ? 0 : lastNewline + 1;

  std::string out = "first difference at line " + std::to_string(lineNumber) + " (byte offset " +
                    std::to_string(offset) + "):\n";
  out += "  golden:   " + ShowLineAt(golden, lineStart) + "\n";
  out += "  produced: " + ShowLineAt(produced, lineStart) + "\n";
  out += "golden has " + std::to_string(golden.size()) + " bytes in " +
         std::to_string(CountLines(golden)) + " lines; produced has " +
         std::to_string(produced.size()) + " bytes in " + std::to_string(CountLines(produced)) +
         " lines";
  if (NormaliseLineEnds(golden) == NormaliseLineEnds(produced)) {
    out += "\nonly the line ends differ (CR LF against LF)";
  }
  return out;
}

bool GoldenUpdateRequested() {
  const char* value = std::getenv("NUVEXA_UPDATE_GOLDEN");
  return value != nullptr && std::string_view(value) == "1";
}

std::filesystem::path SourcePath(std::string_view relativeToRepository) {
  return std::filesystem::path(NUVEXA_SOURCE_DIR) / relativeToRepository;
}

::testing::AssertionResult MatchesGolden(std::string_view produced,
                                         const std::filesystem::path& golden,
                                         GoldenLineEnds lineEnds) {
  const bool normalise = lineEnds == GoldenLineEnds::kNormalise;
  if (GoldenUpdateRequested()) {
    const std::string bytes = normalise ? NormaliseLineEnds(produced) : std::string(produced);
    fs::FsStatus status = fs::CreateFolders(golden.parent_path());
    if (status) {
      status = fs::WriteFileAtomic(golden, bytes);
    }
    if (!status) {
      return ::testing::AssertionFailure()
             << "cannot update golden file: " << status.message;
    }
    std::fprintf(stderr, "updated golden file %s\n", golden.c_str());
    return ::testing::AssertionSuccess();
  }

  fs::FsResult<std::string> stored = fs::ReadWholeFile(golden, kMaxGoldenBytes);
  if (!stored) {
    return ::testing::AssertionFailure()
           << "cannot read golden file: " << stored.status.message
           << "\nrun with NUVEXA_UPDATE_GOLDEN=1 to write it from the produced bytes";
  }
  std::string difference;
  if (normalise) {
    difference = DescribeFirstDifference(NormaliseLineEnds(stored.value),
                                         NormaliseLineEnds(produced));
  } else {
    difference = DescribeFirstDifference(stored.value, produced);
  }
  if (difference.empty()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "produced bytes differ from golden file " << golden.native()
         << (normalise ? " (line ends normalised)" : " (byte-exact)") << "\n"
         << difference
         << "\nrun with NUVEXA_UPDATE_GOLDEN=1 to rewrite it if the change is intended";
}

}  // namespace platform::testsupport
