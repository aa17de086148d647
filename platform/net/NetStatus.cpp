#include "platform/net/NetStatus.h"

#include <cerrno>
#include <system_error>

namespace platform::net {

NetStatus NetStatus::Failure(int error, std::string_view what) {
  NetStatus status;
  status.error = error == 0 ? EIO : error;
  status.message.append(what).append(": ").append(std::generic_category().message(status.error));
  return status;
}

}  // namespace platform::net
