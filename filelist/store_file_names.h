// The names under which the sweep reaches its files, relative to the store's directory.
#pragma once

#include <string_view>

namespace offsweep {

constexpr std::string_view AreaFileName = "..\\Filearea.dat";
constexpr std::string_view StoreBaseName = "ALLFILES";
constexpr std::string_view DataFileName = "ALLFILES.DAT";
constexpr std::string_view IndexFileName = "ALLFILES.IX";
constexpr std::string_view SaveFileName = "ALLFILES.DIA";

}  // namespace offsweep
