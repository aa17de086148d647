#pragma once
// Outcome of a network-layer call. Nothing in this layer throws: a call that
// can fail returns the errno value of the failure and a message saying what
// was attempted and why it failed.

#include <string>
#include <string_view>

namespace platform::net {

struct NetStatus {
  int error = 0;        // errno value; 0 when the call succeeded
  std::string message;  // empty on success

  bool Ok() const noexcept { return error == 0; }
  explicit operator bool() const noexcept { return Ok(); }

  static NetStatus Success() { return {}; }
  // Message "<what>: <reason>". An error of 0 becomes EIO, so a failure can
  // never read as success.
  static NetStatus Failure(int error, std::string_view what);
};

template <class T>
struct NetResult {
  T value{};
  NetStatus status;

  bool Ok() const noexcept { return status.Ok(); }
  explicit operator bool() const noexcept { return Ok(); }
};

}  // namespace platform::net
