/*
 * Hands the bytes unchanged to fwrite; a short count means failure.
 */
#include "platform/host/host_text_output.h"

namespace offsweep {

bool WriteStandardText(std::FILE* stream, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

}  // namespace offsweep
