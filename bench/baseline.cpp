// The benchmark's baseline: only the record I/O that a sweep does, in the same order, with
// nothing else. Reads a list of operations (little-endian 32-bit record numbers; a positive
// number is a read followed by a write back of the same record, a negative one a read only),
// then preads and pwrites each 2339-byte record of the data file at n * 2339; with `sync`, one
// fdatasync of the data file at the end.
//
//   offsweep-baseline DATAFILE OPSFILE [sync]
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const bool syncAtEnd = argc == 4 && std::string(argv[3]) == "sync";
  if (argc != 3 && !syncAtEnd) {
    std::fputs("usage: offsweep-baseline DATAFILE OPSFILE [sync]\n", stderr);
    return 2;
  }
  constexpr off_t RecordLength = 2339;
  std::FILE* opsFile = std::fopen(argv[2], "rb");
  if (opsFile == nullptr) return 1;
  std::vector<int32_t> ops;
  unsigned char word[4];
  while (std::fread(word, 1, 4, opsFile) == 4) {
    uint32_t value =
        word[0] | (word[1] << 8) | (word[2] << 16) | (static_cast<uint32_t>(word[3]) << 24);
    ops.push_back(static_cast<int32_t>(value));
  }
  std::fclose(opsFile);

  int fd = open(argv[1], O_RDWR);
  if (fd < 0) return 1;
  unsigned char record[RecordLength];
  for (int32_t op : ops) {
    bool writeBack = op > 0;
    off_t position = static_cast<off_t>(writeBack ? op : -op) * RecordLength;
    if (pread(fd, record, RecordLength, position) != RecordLength) return 1;
    if (writeBack && pwrite(fd, record, RecordLength, position) != RecordLength) return 1;
  }
  if (syncAtEnd && fdatasync(fd) != 0) return 1;
  close(fd);
  return 0;
}
