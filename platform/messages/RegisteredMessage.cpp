#include "platform/messages/RegisteredMessage.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/messages/Msg.h"

namespace platform::messages {

namespace {

struct NameTable {
  std::mutex mutex;
  std::unordered_map<std::string, uint32_t> codes;
  uint32_t next = kFirstRegisteredMessage;
};

// Never destroyed: threads may register while static destructors run.
NameTable& Table() {
  static NameTable* table = new NameTable;
  return *table;
}

// Locale-free: only ASCII letters fold, other bytes compare exactly.
std::string FoldAscii(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return key;
}

}  // namespace

uint32_t RegisterWindowMessage(std::string_view name) {
  if (name.empty()) {
    return 0;
  }
  std::string key = FoldAscii(name);
  NameTable& t = Table();
  std::lock_guard lock(t.mutex);
  if (auto it = t.codes.find(key); it != t.codes.end()) {
    return it->second;
  }
  if (t.next > kLastRegisteredMessage) {
    return 0;
  }
  const uint32_t code = t.next++;
  t.codes.emplace(std::move(key), code);
  return code;
}

}  // namespace platform::messages
