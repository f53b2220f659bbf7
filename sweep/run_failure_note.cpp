#include "sweep/run_failure_note.h"

#include <filesystem>

#include "engine/result_meaning.h"
#include "filelist/file_area_format.h"
#include "filelist/file_list_format.h"
#include "filelist/text_encoding.h"
#include "platform/dos/dos_state.h"
#include "sweep/program_run.h"
#include "sweep/stderr_notes.h"

namespace offsweep {

namespace {

// The area file's own name, as it lies in a directory.

// Paths are UTF-8 in the program; a path made from or shown as a plain string would be in the
// ANSI code page on Windows, which loses every name outside it.
std::filesystem::path PathOf(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string TextOf(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string StoreDirectoryShown() {
  std::error_code error;
  std::filesystem::path dir = PathOf(DosCurrentDirectory());
  if (dir.empty()) dir = ".";
  const std::filesystem::path absolute = std::filesystem::absolute(dir, error);
  if (error) return TextOf(dir);
  std::string shown = TextOf(absolute.lexically_normal());
  return WithoutTrailingSeparator(shown);
}

std::string HostPathShown(std::string_view dosName) {
  std::string relative(dosName);
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  const std::filesystem::path path = PathOf(StoreDirectoryShown()) / PathOf(relative);
  return WithoutTrailingSeparator(TextOf(path.lexically_normal()));
}

std::string EngineErrorText(uint16_t code) {
  return "engine error " + std::to_string(code) + " (" + ResultMeaning(code) + ")";
}

std::string MissingFileReason(std::string_view dosName) {
  if (dosName != AreaFileName) {
    return std::string(dosName) + " not found (looked for " + HostPathShown(dosName) + ")";
  }
  // Run where no store lies at all (nor a host's area file, as one directory too high), the
  // store is what is missing, not the area file.
  if (!FileExists(DataFileName) && !FileExists(IndexFileName) && !FileExists(AreaFileStoredName)) {
    return "no store here: " + MissingFileReason(DataFileName) + ", and " +
           std::string(AreaFileStoredName) + " is not in the parent directory either";
  }
  if (FileExists(AreaFileName)) {
    return HostPathShown("..\\" + std::string(AreaFileStoredName)) +
           " is a directory, not the area file";
  }
  // Named as it lies on disk, upper case, in the parent directory.
  std::string reason = std::string(AreaFileStoredName) +
                       " not found in the parent directory (looked for " +
                       HostPathShown("..\\" + std::string(AreaFileStoredName)) + ")";
  if (FileExists(AreaFileStoredName)) {
    reason += "; " + std::string(AreaFileStoredName) +
              " is in this directory itself: run in the store's directory below it";
  }
  return reason;
}

void NoteRunFailure(std::string_view what) {
  NoteOnStderr("offsweep: " + PrintableHostText(StoreDirectoryShown() + ": " + std::string(what)));
}

}  // namespace offsweep
