// What --version prints, for both programs: the name and version, then the copyright and
// licence lines, as GNU tools print them.
#pragma once

#include <string>
#include <string_view>

namespace offsweep {

std::string VersionText(std::string_view program);

}  // namespace offsweep
