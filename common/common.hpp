#pragma once
// Shared helpers used by every subsystem: arrays, report writing, field reading, files,
// the helper thread.
#include <string>
#include <string_view>

#include "common/array.hpp"
#include "common/fields.hpp"
#include "common/files.hpp"
#include "common/helper_thread.hpp"
#include "common/layout.hpp"

namespace torven {

struct ModelState;

// True when a and b agree to the last bit of a double (relative), or both are zero.
bool EQUALS(double a, double b);
// Largest station index I with ZMIN(I) >= x; 0 when there is none.
int FIRST(const ModelState& s, double x);
// Position of the last non-blank character (1-based); 0 for a blank text.
int ISTLEN(std::string_view text);
// a..z to A..Z; every other character unchanged.
char TO_UPPER(char c);
// The text as a fixed-length field of n characters: cut, or padded with blanks on the right.
std::string fixed_text(std::string_view text, std::size_t n);

} // namespace torven
