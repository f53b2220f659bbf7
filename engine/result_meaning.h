// The meaning of each result code in a few words, for messages to people.
#pragma once

#include <cstdint>
#include <string>

namespace offsweep {

// "file not found", "a damaged index page", ...; "result N" for a code the engine never gives.
std::string ResultMeaning(uint16_t code);

}  // namespace offsweep
