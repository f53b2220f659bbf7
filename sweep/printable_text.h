// Texts from the store shown in a line for a person: names and descriptions come from the
// host's users and may hold any byte, which must not reach a terminal as a control sequence.
#pragma once

#include <string>
#include <string_view>

namespace offsweep {

// `text` between double quotes; a quote and a backslash are escaped with a backslash, and
// every byte outside printable ASCII (0x20 to 0x7E) is written as \xNN.
std::string QuotedForPerson(std::string_view text);

}  // namespace offsweep
