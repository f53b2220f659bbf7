// What a sweep leaves behind, written down here independently of the sweep's code so that the
// tests can check a run against it: a record as the sweep writes it back, and the disclaimer
// that ends every run that got past its start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

// The record as the sweep writes it back. When its flag 0x40 (offset 137) is set, the
// description (length byte at offset 74) is kept for its first 48 characters, padded with
// blanks, ends in "< OFFFLINE >" and is 60 characters long; any other record is unchanged.
std::vector<uint8_t> SweptRecord(const std::vector<uint8_t>& record);

// The disclaimer as the program prints it, line by line (the third line ends in a blank).
inline constexpr std::string_view DisclaimerLines[] = {
    "Quenby Systems is in no way responsible for your data loss caused",
    "by this program or any of our software.  We have tried to provide",
    "you with a full-functioning program, but everyone's system is ",
    "different.  If you have troubles, drop us SASE to:",
    "Quenby Systems, P.O. Box 1701, Harrisburg, PA 17105",
};

// The disclaimer's lines joined by '\n', without a line end after the last.
std::string DisclaimerText();

}  // namespace testkit
