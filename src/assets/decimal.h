// A float from a decimal number in fixed notation ("-12.5"): the one place
// the model reader converts text to floats. The same as
// std::from_chars(first, last, value, std::chars_format::fixed), correctly
// rounded; where the standard library has no floating-point from_chars (the
// browser build's libc++) fast_float does it. One implementation per system,
// picked by src/assets/CMakeLists.txt: decimal_std.cpp, decimal_fast_float.cpp.
#pragma once

#include <charconv>

namespace kovalmi::assets {

// As std::from_chars: ptr past the number read, ec invalid_argument when
// there is none, result_out_of_range (value unchanged) when its magnitude is
// beyond float's range or too small for it.
std::from_chars_result floatFromChars(const char* first, const char* last, float& value);

}  // namespace kovalmi::assets
