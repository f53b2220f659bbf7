/*
 * Makes file lists from a seed and writes them as a store. Entries are drawn from one generator,
 * so the order of the draws is part of the result, and they are returned in the order of key 2.
 * Writing takes two routes: the data file is laid out by record number from each entry's record
 * bytes, while both keys are built from the entry's fields and sorted. The area file comes last,
 * long enough for the highest area in use.
 */
#include "testkit/filelist.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <stdexcept>
#include <unordered_set>

#include "platform/base/little_endian.h"
#include "testkit/btree_builder.h"

using namespace offsweep;

namespace testkit {

namespace {

// The key lengths of the store ALLFILES: a file name of 8.3, and the area number in five
// digits before the name.
constexpr int NameKeyLength = 12;
constexpr int AreaKeyLength = 30;

// A small seeded generator (splitmix64), so that a seed gives the same list everywhere.
struct Random {
  // Each draw advances this, so the generator is passed by reference; a copy would repeat the same
  // draws.
  uint64_t State;
  uint64_t Next() {
    uint64_t z = (State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(Next() % bound); }
  // 0 is never true and 100 always is, but a draw is used up either way.
  bool Percent(int percent) { return static_cast<int>(Below(100)) < percent; }
  size_t Index(size_t count) { return static_cast<size_t>(Next() % count); }
};

const char* const Stems[] = {"PKZ",   "DOOM",  "WOLF",  "QEDIT", "ARJ",  "LHA",   "TELIX", "QMODEM",
                             "BWAVE", "TDRAW", "SCAN",  "VPIC",  "GIFV", "FDISK", "TPASC", "BASIC",
                             "CHESS", "TETRI", "MODEM", "ZMODM", "LIST", "SHEZ",  "DSZ",   "FRACT",
                             "SPELL", "CALC",  "TAX",   "STAR",  "KQ",   "LARN",  "NETHK", "EMACS"};
const char* const Extensions[] = {".ZIP", ".EXE", ".ARJ", ".LZH", ".TXT", ".GIF", ".COM", ".ZOO"};
const char* const LongNames[] = {"READ_THIS_FIRST", "ANNUAL_REPORT_1993", "BBS_ADVERTISEMENT",
                                 "SHAREWARE_CATALOGUE", "NODELIST_WEEKLY_UPDATE"};
const char* const Words[] = {"Shareware", "utility",    "for",      "DOS",     "with",  "source",
                             "game",      "the",        "latest",   "version", "of",    "archive",
                             "viewer",    "fast",       "graphics", "editor",  "modem", "terminal",
                             "program",   "registered", "update",   "fixes",   "bugs",  "new",
                             "levels",    "VGA",        "sound",    "support", "and",   "manual",
                             "freeware",  "disk",       "tools"};
const char* const AreaWords[] = {"Utilities",      "Games",     "Communications", "Graphics",
                                 "Programming",    "Business",  "Text Editors",   "Music",
                                 "Archivers",      "Education", "Windows",        "Networking",
                                 "Virus Scanners", "Nodelists", "Sysop Tools",    "Pictures"};

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string MakeName(Random& random) {
  if (random.Percent(1)) {
    // Two draws in one expression would be made in whichever order the compiler picks, and
    // the order differs between targets: each draw is a statement of its own, so that a
    // seed gives the same store everywhere.
    const char* extension = Extensions[random.Index(std::size(Extensions))];
    return std::string(LongNames[random.Index(std::size(LongNames))]) + extension;
  }
  std::string base = Stems[random.Index(std::size(Stems))];
  int digits = 1 + static_cast<int>(random.Below(4));
  for (int d = 0; d < digits && base.size() < 8; ++d)
    base += static_cast<char>('0' + random.Below(10));
  if (base.size() < 8 && random.Percent(40)) base += static_cast<char>('A' + random.Below(26));
  if (random.Percent(10)) {
    // A full 8.3 name: exactly 12 characters.
    while (base.size() < 8) base += static_cast<char>('A' + random.Below(26));
  }
  std::string name = base + Extensions[random.Index(std::size(Extensions))];
  if (random.Percent(1)) name = Lower(name);
  return name;
}

// A name that no earlier entry has: a few tries of the generator, then one made unique by
// the entry's serial number.
std::string UniqueName(Random& random, uint32_t serial, std::unordered_set<std::string>& used) {
  for (int attempt = 0; attempt < 6; ++attempt) {
    std::string name = MakeName(random);
    if (used.insert(name).second) return name;
  }
  char buffer[16];
  // The mask keeps the number to seven hex digits: serial 26 gives F000001A.ZIP, whose 12
  // characters and closing zero fit the buffer.
  std::snprintf(buffer, sizeof buffer, "F%07X.ZIP", serial & 0x0FFFFFFFu);
  std::string name = buffer;
  used.insert(name);
  return name;
}

std::string MakeDescription(Random& random) {
  if (random.Percent(2)) return {};
  bool full = random.Percent(3);
  size_t target = full ? DescriptionCapacity : 8 + random.Below(DescriptionCapacity - 8);
  std::string text;
  while (text.size() < target) {
    if (!text.empty()) text += ' ';
    text += Words[random.Index(std::size(Words))];
  }
  if (text.size() > target) text.resize(target);
  // The cut may fall just after a joining space. A full text must keep its length, so the space
  // becomes a full stop; in other texts it is dropped.
  while (!text.empty() && text.back() == ' ') {
    if (full) {
      text.back() = '.';
    } else {
      text.pop_back();
    }
  }
  return text;
}

// Seeded filler for the bytes the sweep does not name, eight bytes per draw.
void FillNoise(std::vector<uint8_t>& bytes, Random& random) {
  for (size_t i = 0; i < bytes.size(); i += 8) {
    uint64_t draw = random.Next();
    // Shifting puts the low byte first whatever the host's byte order. A record of 2339 bytes
    // takes 293 draws, the last of which fills 3 bytes.
    for (size_t j = i; j < i + 8 && j < bytes.size(); ++j, draw >>= 8)
      bytes[j] = static_cast<uint8_t>(draw);
  }
}

// Stores a length byte, then the text cut to capacity: ARJ.EXE becomes 7 and its seven characters.
// Bytes after a shorter text keep what they held. A capacity above 255 would not fit the length
// byte.
void PutText(std::vector<uint8_t>& record, int offset, int capacity, const std::string& text) {
  size_t n = std::min(text.size(), static_cast<size_t>(capacity));
  record[static_cast<size_t>(offset)] = static_cast<uint8_t>(n);
  std::copy_n(text.begin(), n, record.begin() + offset + 1);
}

std::vector<uint8_t> RecordOf(const FileEntry& entry, Random& noise) {
  std::vector<uint8_t> record(FileListRecordLength);
  FillNoise(record, noise);
  PutText(record, FileNameOffset, FileNameCapacity, entry.Name);
  PutText(record, DescriptionOffset, DescriptionCapacity, entry.Description);
  StoreLe16(&record[FlagsOffset], entry.Flags);
  StoreLe16(&record[AreaNumberOffset], entry.Area);
  return record;
}

bool KeyOrder(const BTreeEntry& a, const BTreeEntry& b) {
  int c = a.Text.compare(b.Text);  // std::string compares chars as unsigned bytes
  if (c != 0) return c < 0;
  // std::sort may reorder equal elements, so the record number settles ties. GenerateFileList
  // sorts by the same rule.
  return a.RecNo < b.RecNo;
}

BuiltKey BuildKey(const std::vector<FileEntry>& entries, std::string (*text)(const FileEntry&),
                  int keyLength, int itemsPerPage) {
  BTreeKeyPlan plan;
  plan.KeyLength = keyLength;
  plan.AllowDuplicates = true;
  plan.ItemsPerPage = itemsPerPage;
  plan.Entries.reserve(entries.size());
  for (const FileEntry& entry : entries) plan.Entries.push_back({text(entry), entry.RecNo});
  std::sort(plan.Entries.begin(), plan.Entries.end(), KeyOrder);
  return BuildBTree(plan);
}

void WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteDataFile(const std::string& path, const std::vector<FileEntry>& entries) {
  int32_t allocated = 0;
  for (const FileEntry& entry : entries) allocated = std::max(allocated, entry.RecNo);
  // One place more than the highest record number, so that the number serves as index; place 0
  // stays unused. If two entries share a number, the later one is written.
  std::vector<const FileEntry*> byRecord(static_cast<size_t>(allocated) + 1, nullptr);
  for (const FileEntry& entry : entries) {
    // Checked before the cast, which would turn a negative number into a huge index, and before
    // the file is opened, so a bad list leaves an old file as it was.
    if (entry.RecNo < 1) throw std::invalid_argument("WriteFileListStore: record number below 1");
    byRecord[static_cast<size_t>(entry.RecNo)] = &entry;
  }
  DataFileHeader header;
  header.AllocatedCount = allocated;
  header.RecordLength = FileListRecordLength;
  header.KeyCount = 2;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<uint8_t> slot = MakeDataFile(header);
  out.write(reinterpret_cast<const char*>(slot.data()), static_cast<std::streamsize>(slot.size()));
  Random noise{0x5EED};
  std::vector<uint8_t> empty(FileListRecordLength, 0);
  // Numbers that no entry has get zero records: entries 1 and 4 alone leave records 2 and 3 zero.
  for (size_t n = 1; n < byRecord.size(); ++n) {
    const FileEntry* entry = byRecord[n];
    std::vector<uint8_t> built;
    const std::vector<uint8_t>* record = &empty;
    // A ready record is written as it stands, so a change made to Name or Area after it was built
    // reaches the keys but not the data file. With Record cleared, the bytes are built from the
    // fields.
    if (entry != nullptr && entry->Record.size() == FileListRecordLength) {
      record = &entry->Record;
    } else if (entry != nullptr) {
      built = RecordOf(*entry, noise);
      record = &built;
    }
    out.write(reinterpret_cast<const char*>(record->data()), FileListRecordLength);
  }
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

std::string AreaKeyText(const FileEntry& entry) {
  char digits[8];
  // The leading zeros make text order equal number order: 00009 sorts before 00010, while 9 would
  // sort after 10.
  std::snprintf(digits, sizeof digits, "%05u", static_cast<unsigned>(entry.Area));
  std::string text = digits + Upper(entry.Name);
  // Leaves 25 characters for the name, so NODELIST_WEEKLY_UPDATE.ZIP, with 26, loses its P.
  if (text.size() > AreaKeyLength) text.resize(AreaKeyLength);
  return text;
}

std::string NameKeyText(const FileEntry& entry) {
  std::string text = Upper(entry.Name);
  // Different names can end up equal here: READ_THIS_FIRST.ZIP and READ_THIS_FIRST.TXT both become
  // READ_THIS_FI.
  if (text.size() > NameKeyLength) text.resize(NameKeyLength);
  return text;
}

std::vector<std::string> DefaultAreaNames(int count) {
  std::vector<std::string> names;
  constexpr int known = static_cast<int>(std::size(AreaWords));
  for (int n = 0; n < count; ++n) {
    std::string name = AreaWords[n % known];
    // There are 16 words, so position 16 starts over as "Utilities 2".
    if (n >= known) name += " " + std::to_string(n / known + 1);
    names.push_back(name);
  }
  return names;
}

FileEntry MakeFileEntry(int32_t recNo, const std::string& name, uint16_t area, uint16_t flags,
                        const std::string& description) {
  FileEntry entry;
  entry.RecNo = recNo;
  entry.Name = name;
  entry.Description = description;
  entry.Flags = flags;
  entry.Area = area;
  Random noise{static_cast<uint64_t>(recNo)};
  entry.Record = RecordOf(entry, noise);
  return entry;
}

std::vector<FileEntry> GenerateFileList(const FileListOptions& options) {
  if (options.EntryCount < 0 || options.AreaCount < 1 || options.AreaCount > 65535) {
    throw std::invalid_argument("GenerateFileList: bad entry or area count");
  }
  Random random{options.Seed};
  auto count = static_cast<size_t>(options.EntryCount);
  std::vector<FileEntry> entries(count);
  std::unordered_set<std::string> used;
  used.reserve(count * 2);

  std::vector<int32_t> recNos(count);
  std::iota(recNos.begin(), recNos.end(), 1);
  // Shuffles the numbers 1 to count, so that neighbours in key order lie scattered over the data
  // file.
  for (size_t i = count; i > 1; --i)
    std::swap(recNos[i - 1], recNos[random.Below(static_cast<uint32_t>(i))]);

  for (size_t i = 0; i < count; ++i) {
    FileEntry& entry = entries[i];
    entry.RecNo = recNos[i];
    // The first entry has none before it to repeat. A repeat can itself be repeated, giving runs
    // of three or more.
    if (i > 0 && random.Percent(options.RepeatNamePercent)) {
      // The same name in the same area: equal key-2 texts, so the two lie side by side.
      entry.Name = entries[i - 1].Name;
      entry.Area = entries[i - 1].Area;
    } else {
      entry.Name = UniqueName(random, static_cast<uint32_t>(i), used);
      entry.Area =
          static_cast<uint16_t>(1 + random.Below(static_cast<uint32_t>(options.AreaCount)));
    }
    entry.Description = MakeDescription(random);
    // None of these holds 0x40, so OfflinePercent alone decides which entries are off line.
    static const uint16_t OtherBits[] = {0x0000, 0x0001, 0x0002, 0x0080, 0x0100, 0x0020};
    entry.Flags = OtherBits[random.Index(std::size(OtherBits))];
    if (random.Percent(options.OfflinePercent)) entry.Flags |= OfflineBit;
    // The filler comes from the same generator, so a change in the record length would change the
    // entries that follow.
    entry.Record = RecordOf(entry, random);
  }

  std::vector<std::pair<std::string, size_t>> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = {AreaKeyText(entries[i]), i};
  // Sorting texts with indexes lets each entry be moved just once, afterwards; the comparison
  // still reads RecNo from the entries, so they must stay in place until then.
  std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    int c = a.first.compare(b.first);
    if (c != 0) return c < 0;
    return entries[a.second].RecNo < entries[b.second].RecNo;
  });
  std::vector<FileEntry> sorted;
  sorted.reserve(count);
  for (const auto& [text, index] : order) sorted.push_back(std::move(entries[index]));
  return sorted;
}

void WriteFileListStore(const std::string& storeDir, const std::vector<FileEntry>& entries,
                        const FileListStoreOptions& options) {
  WriteDataFile(storeDir + "/" + std::string(DataFileName), entries);
  std::vector<BuiltKey> keys;
  // The position in this vector sets the key number, so the name key must go in first.
  keys.push_back(BuildKey(entries, NameKeyText, NameKeyLength, options.ItemsPerPage));
  keys.push_back(BuildKey(entries, AreaKeyText, AreaKeyLength, options.ItemsPerPage));
  WriteWhole(storeDir + "/" + std::string(IndexFileName), MakeBTreeIndex(keys));

  // Takes the larger of the number of names given and the highest area in use.
  int areaCount = static_cast<int>(options.AreaNames.size());
  for (const FileEntry& entry : entries)
    areaCount = std::max(areaCount, static_cast<int>(entry.Area));
  std::vector<std::string> names = options.AreaNames;
  if (names.empty()) names = DefaultAreaNames(areaCount);
  while (static_cast<int>(names.size()) < areaCount) {
    // Given two names and a highest area of 4, this adds Communications and Graphics, the default
    // names for areas 3 and 4.
    names.push_back(DefaultAreaNames(static_cast<int>(names.size()) + 1).back());
  }
  Random noise{0xA4EA};
  std::vector<uint8_t> areas(static_cast<size_t>(areaCount) * FileAreaRecordLength);
  FillNoise(areas, noise);
  for (int n = 0; n < areaCount; ++n) {
    std::vector<uint8_t> record(areas.begin() + n * FileAreaRecordLength,
                                areas.begin() + (n + 1) * FileAreaRecordLength);
    // The length byte takes one byte of the record, which leaves the rest for the name; what
    // follows a shorter name stays filler.
    PutText(record, 0, FileAreaRecordLength - 1, names[static_cast<size_t>(n)]);
    std::copy(record.begin(), record.end(), areas.begin() + n * FileAreaRecordLength);
  }
  WriteWhole(storeDir + "/../" + std::string(AreaFileStoredName), areas);
}

}  // namespace testkit
