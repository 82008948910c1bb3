// floatFromChars through fast_float (Debian's libfast-float-dev), for a
// standard library without floating-point from_chars. fast_float rounds as
// from_chars does; what it reads differently is mended here: it reads "inf"
// and "nan", which fixed notation is not, and it gives infinity or zero where
// from_chars reports the range.
#include <fast_float/fast_float.h>

#include <cmath>

#include "assets/decimal.h"

namespace kovalmi::assets {

std::from_chars_result floatFromChars(const char* first, const char* last, float& value) {
  const char* digits = first != last && *first == '-' ? first + 1 : first;
  if (digits == last || !((*digits >= '0' && *digits <= '9') || *digits == '.'))
    return {first, std::errc::invalid_argument};
  float v = 0.0f;
  const auto r = fast_float::from_chars(first, last, v, fast_float::chars_format::fixed);
  if (r.ec != std::errc()) return {first, r.ec};
  bool nonzero = false;
  for (const char* p = digits; p != r.ptr; ++p) nonzero = nonzero || (*p >= '1' && *p <= '9');
  if (std::isinf(v) || (v == 0.0f && nonzero) || (nonzero && std::fpclassify(v) == FP_SUBNORMAL))
    return {r.ptr, std::errc::result_out_of_range};
  value = v;
  return {r.ptr, std::errc()};
}

}  // namespace kovalmi::assets
