#include "platform/fs/FsStatus.h"

#include <cerrno>
#include <system_error>

namespace platform::fs {

FsStatus FsStatus::Failure(int error, std::string_view what, const std::filesystem::path& path) {
  if (error == 0) {
    error = EIO;
  }
  std::string message;
  message.append(what).append(" '").append(path.native()).append("': ");
  message.append(std::generic_category().message(error));
  return Failure(error, std::move(message));
}

FsStatus FsStatus::Failure(int error, std::string message) {
  FsStatus status;
  status.error = error == 0 ? EIO : error;
  status.message = std::move(message);
  return status;
}

}  // namespace platform::fs
