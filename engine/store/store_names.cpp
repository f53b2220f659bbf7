#include <string>
#include <string_view>

#include "engine/store/store.h"

namespace offsweep {

namespace {

constexpr size_t FileNameLimit = StoreFileNameLength;

std::string_view Cut(std::string_view text, size_t limit) {
  return text.size() > limit ? text.substr(0, limit) : text;
}

}  // namespace

std::string MakeFileName(std::string_view base, std::string_view extension) {
  base = Cut(base, FileNameLimit);
  extension = Cut(extension, FileNameLimit);
  // Only '\' separates directories here: a '.' in a directory name followed by '\' is not
  // an extension.
  size_t dot = base.rfind('.');
  bool hasExtension =
      dot != std::string_view::npos && base.find('\\', dot) == std::string_view::npos;
  std::string name;
  if (hasExtension) {
    name = std::string(base.substr(0, dot + 1));
  } else {
    name = std::string(base);
    name += '.';
  }
  name += extension;
  if (name.size() > FileNameLimit) name.resize(FileNameLimit);
  return name;
}

StoreNameParts SplitStoreName(std::string_view name) {
  std::string compact;
  for (char c : name) {
    if (c != ' ') compact += c;
  }
  StoreNameParts parts;
  size_t semicolon = compact.find(';');
  if (semicolon == std::string::npos) {
    parts.First = compact;
    parts.Rest = compact;
  } else {
    parts.First = compact.substr(0, semicolon);
    parts.Rest = compact.substr(semicolon + 1);
  }
  if (parts.First.size() > StoreNameLength) parts.First.resize(StoreNameLength);
  if (parts.Rest.size() > StoreNameLength) parts.Rest.resize(StoreNameLength);
  return parts;
}

}  // namespace offsweep
