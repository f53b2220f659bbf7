/*
 * Turns DOS names into host paths and recognises device names. ResolveDosName splits a name into
 * components and walks them from the current directory or the host root, extending the path with
 * the spelling FindEntry finds on the host. Device names are matched separately against
 * Dos.PresentDevices, without looking at the host's files. Case folding covers ASCII letters only,
 * so other bytes must match exactly.
 */
#include "platform/dos/emulated_dos_names.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/dos/dos_state.h"
#include "platform/dos/emulated_dos.h"
#include "platform/dos/emulated_dos_errors.h"
#include "platform/host/host_files.h"

namespace offsweep {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

std::string JoinHostPath(const std::string& directory, std::string_view component) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += component;
  return path;
}

// Empty components are kept so that the caller can reject them: "A\\B" with a doubled separator
// gives "A", "", "B", and a trailing separator gives a final "". The views point into `name`,
// which must outlive them.
std::vector<std::string_view> SplitComponents(std::string_view name) {
  std::vector<std::string_view> components;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || IsSeparator(name[i])) {
      components.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return components;
}

// Outcome of looking one component up in a host directory.
struct EntryLookup {
  std::optional<std::string> Found;  // the host name of the entry
  int HostErrno = 0;                 // the directory could not be read
};

EntryLookup FindEntry(const std::string& directory, std::string_view component) {
  HostEntry entry;
  const std::string exact = JoinHostPath(directory, component);
  const int error = LookAtHostEntry(exact, false, entry);
  if (error == 0) return EntryLookup{std::string(component), 0};
  // Only ENOENT leads on to the directory listing; another error is handed back instead of being
  // taken for a missing entry.
  if (error != ENOENT) return EntryLookup{std::nullopt, error};

  std::vector<std::string> names;
  const int listError = ListHostDirectory(directory, names);
  if (listError != 0) return EntryLookup{std::nullopt, listError};
  // Keeping the smallest match makes the result independent of listing order: for "readme",
  // "README" wins over "Readme".
  std::optional<std::string> best;
  for (const std::string& candidate : names) {
    if (!SameIgnoringAsciiCase(candidate, component)) continue;
    // std::string compares bytes as unsigned char: byte order.
    if (!best || candidate < *best) best = candidate;
  }
  return EntryLookup{best, 0};
}

ResolvedName PathNotFound() {
  ResolvedName result;
  result.Error = DosPathNotFound;
  return result;
}

}  // namespace

bool ReadDosName(const void* name, std::string& out) {
  out.clear();
  if (name == nullptr) return false;
  const char* bytes = static_cast<const char*>(name);
  // The bound is inclusive because a name of 127 characters has its NUL at index 127.
  for (size_t i = 0; i <= MaxDosNameLength; ++i) {
    if (bytes[i] == '\0') {
      out.assign(bytes, i);
      return true;
    }
  }
  // An overlong name still leaves its first 128 bytes in `out`, while a null pointer leaves it
  // empty.
  out.assign(bytes, MaxDosNameLength + 1);
  return false;
}

ResolvedName ResolveDosName(std::string_view dosName, std::string_view currentDirectory) {
  if (dosName.empty()) return PathNotFound();
  if (dosName.find_first_of(":*?") != std::string_view::npos) return PathNotFound();

  ResolvedName result;
  std::string path = currentDirectory.empty() ? std::string(".") : std::string(currentDirectory);
  if (IsSeparator(dosName.front())) {
    path = "/";
    dosName.remove_prefix(1);
    // A lone separator means the root, and splitting the empty rest would yield an empty component
    // and fail.
    if (dosName.empty()) {
      result.HostPath = path;
      result.Exists = true;
      return result;
    }
  }

  const std::vector<std::string_view> components = SplitComponents(dosName);
  for (size_t i = 0; i < components.size(); ++i) {
    const std::string_view component = components[i];
    const bool last = i + 1 == components.size();
    if (component.empty()) return PathNotFound();

    if (component == "." || component == "..") {
      path = JoinHostPath(path, component);
      // The dots stay in the path for the host to interpret, so this check is what rejects a name
      // that steps through a file, such as "FILE.TXT\..".
      if (!IsHostDirectory(path)) return PathNotFound();
      if (last) result.Exists = true;
      continue;
    }

    const EntryLookup lookup = FindEntry(path, component);
    if (lookup.HostErrno == ENOENT || lookup.HostErrno == ENOTDIR) return PathNotFound();
    if (lookup.HostErrno != 0) {
      // Error stays 0 here, so a caller has to look at HostErrno as well before using HostPath.
      result.HostErrno = lookup.HostErrno;
      return result;
    }
    if (!lookup.Found) {
      if (!last) return PathNotFound();
      // With a host directory "Data", the new name "data\new.txt" becomes "./Data/NEW.TXT":
      // existing parts keep their host spelling, only the new one is upper-cased.
      path = JoinHostPath(path, AsciiUpper(component));
      break;
    }
    path = JoinHostPath(path, *lookup.Found);
    if (last) result.Exists = true;
  }
  result.HostPath = path;
  return result;
}

void SetDosDevice(std::string_view name, bool present) {
  const std::string upper = AsciiUpper(name);
  // Erasing first keeps a device added twice from being listed twice; the stored names are upper
  // case, so this exact comparison finds them.
  std::erase(Dos.PresentDevices, upper);
  if (present) Dos.PresentDevices.push_back(upper);
}

bool IsDosDeviceName(std::string_view dosName) {
  const size_t separator = dosName.find_last_of("\\/");
  std::string_view last =
      separator == std::string_view::npos ? dosName : dosName.substr(separator + 1);
  // Cuts at the first dot, so "DIR\NUL.TXT" is looked up as "NUL"; ".TXT" leaves nothing and is no
  // device.
  last = last.substr(0, last.find('.'));
  if (last.empty()) return false;
  for (const std::string& device : Dos.PresentDevices) {
    if (SameIgnoringAsciiCase(device, last)) return true;
  }
  return false;
}

}  // namespace offsweep
