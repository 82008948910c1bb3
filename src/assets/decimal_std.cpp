// floatFromChars through the standard library's from_chars.
#include "assets/decimal.h"

namespace kovalmi::assets {

std::from_chars_result floatFromChars(const char* first, const char* last, float& value) {
  return std::from_chars(first, last, value, std::chars_format::fixed);
}

}  // namespace kovalmi::assets
