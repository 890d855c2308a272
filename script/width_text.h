// The text conversions of the value commands: a float as text, and CP932
// text between its single-byte and full-width two-byte forms.
#pragma once

#include <cstddef>

// The value in decimal: the sign, the integer part (truncated), the
// full-width point "．" and the fraction as six figures (truncated), as
// "-2．500000" for -2.5 and "0．050000" for 0.05. A value that is not finite
// counts as 0. The text is cut (never inside a two-byte character) at size
// bytes with its NUL.
void FloatToText(char* buffer, size_t size, double value);
// Every two-byte character with a single-byte form (full-width letters,
// figures and signs, the ideographic space, katakana) becomes that form (a
// voiced katakana its letter and the voicing mark); everything else is
// copied as it is.
void ToHalfWidth(const char* text, char* buffer, size_t size);
// Every single-byte character with a full-width form becomes it (a
// half-width katakana followed by its voicing mark becomes the voiced
// letter); two-byte characters are copied as they are.
void ToFullWidth(const char* text, char* buffer, size_t size);
