// Realistic file lists for tests, benchmarks and the demo: entries of the host's file-list
// record (2339 bytes) with names, descriptions, areas and some entries off line, and the
// store ALLFILES built from them (data file, index file with key 1 by file name and key 2 by
// area and name) beside a FILEAREA.DAT in the parent directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filelist/file_area_format.h"
#include "filelist/file_list_format.h"

namespace testkit {

// The record lengths as ints, for the tests' arithmetic on positions.
constexpr int FileListRecordLength = static_cast<int>(offsweep::FileListRecordLength);
constexpr int FileAreaRecordLength = static_cast<int>(offsweep::FileAreaRecordLength);

struct FileEntry {
  int32_t RecNo = 0;            // record number in ALLFILES.DAT
  std::string Name;             // FileName (stored at offset 8, length byte first)
  std::string Description;      // up to 60 characters (offset 74)
  uint16_t Flags = 0;           // offset 137; 0x40 = off line
  uint16_t Area = 1;            // offset 143
  std::vector<uint8_t> Record;  // the whole 2339-byte record as written (every other byte
                                // filled with varied, seeded content)
};

struct FileListOptions {
  uint32_t Seed = 1;
  int EntryCount = 1000;
  int AreaCount = 12;
  int OfflinePercent = 15;    // share of entries with flag 0x40
  int RepeatNamePercent = 2;  // entries whose name repeats the previous one in key-2 order
};

std::vector<FileEntry> GenerateFileList(const FileListOptions& options);

// One entry with the fields given and every other byte of its record seeded filler (the
// record number is the seed), for stores whose every entry a test chooses.
FileEntry MakeFileEntry(int32_t recNo, const std::string& name, uint16_t area, uint16_t flags,
                        const std::string& description);

// The key-2 text of an entry (area, then name), and the key-1 text (the name); the index
// built by WriteFileListStore orders entries by these texts as unsigned bytes, equal texts by
// record number.
std::string AreaKeyText(const FileEntry& entry);
std::string NameKeyText(const FileEntry& entry);

struct FileListStoreOptions {
  int ItemsPerPage = 40;               // items per B-tree page (1 to 62)
  std::vector<std::string> AreaNames;  // area n's name at position n - 1; generated if empty
};

// Writes `storeDir`/ALLFILES.DAT and ALLFILES.IX and `storeDir`/../FILEAREA.DAT (upper-case
// names, as the host has them). The directories must exist.
void WriteFileListStore(const std::string& storeDir, const std::vector<FileEntry>& entries,
                        const FileListStoreOptions& options = {});

// The names of the areas that WriteFileListStore generates when none are given.
std::vector<std::string> DefaultAreaNames(int count);

}  // namespace testkit
