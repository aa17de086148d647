#include "core/runtime/base/QVErrorTexts.h"

#include <array>
#include <cstddef>

namespace {

struct SErrorRow {
  const char* name = nullptr;
  const char* text = "Undefined error.";
};

// Indexed by error code, built from the one list; codes without a row keep
// the undefined text and no name.
constexpr std::array<SErrorRow, kQVErrorTextCount> BuildRows() {
  std::array<SErrorRow, kQVErrorTextCount> rows{};
#define QV_ERROR_ROW(code, name, text) rows[code] = SErrorRow{#name, text};
  QV_ERROR_LIST(QV_ERROR_ROW)
#undef QV_ERROR_ROW
  return rows;
}

constexpr std::array<SErrorRow, kQVErrorTextCount> kRows = BuildRows();

// The list runs in ascending order without repeats, so a row cannot be
// overwritten by a later one.
constexpr bool Ascending() {
  int previous = -1;
  bool ascending = true;
#define QV_ERROR_ORDER(code, name, text)      \
  ascending = ascending && (code) > previous; \
  previous = (code);
  QV_ERROR_LIST(QV_ERROR_ORDER)
#undef QV_ERROR_ORDER
  return ascending;
}
static_assert(Ascending(), "error codes are listed in ascending order");

}  // namespace

const char* QVGetErrorDesc(int code) {
  if (code < 0 || code >= kQVErrorTextCount - 1) return kRows[kQVErrUndefined].text;
  return kRows[static_cast<size_t>(code)].text;
}

const char* QVGetErrorName(int code) {
  if (code < 0 || code >= kQVErrorTextCount) return nullptr;
  return kRows[static_cast<size_t>(code)].name;
}
