// The program's text output, bound to the text-screen kit: every byte goes into the screen
// model at the cursor and to the renderer in use; and decimal conversion for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace offsweep {

// The program's text output; the screen kit shows it inside the text window.
void WriteText(std::string_view text);
void WriteLine(std::string_view text = {});

// Decimal conversion of `value` right-aligned in `width` columns (padded with spaces on the
// left; a longer number is written in full).
std::string DecimalRight(int32_t value, int width);

}  // namespace offsweep
