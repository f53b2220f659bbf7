/*
 * Lays one fixed-seed generated store, or that store with its data file then overwritten by a lone
 * header so that the other files stay in place, and ties a flock to an object's lifetime.
 */
#include "run_fixtures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "testkit/filelist.h"
#include "testkit/store_writer.h"
#include "testkit/test_environment.h"

namespace e2e {

void WriteGeneratedStore(const HostDir& host) {
  testkit::FileListOptions options;
  options.Seed = 3;
  options.EntryCount = 300;
  options.AreaCount = 5;
  testkit::WriteFileListStore(host.Store(), testkit::GenerateFileList(options));
}

void WriteGeneratedStoreWithDataHeader(const HostDir& host, int32_t recordLength,
                                       int32_t keyCount) {
  WriteGeneratedStore(host);
  testkit::DataFileHeader header;
  header.RecordLength = recordLength;
  header.KeyCount = keyCount;
  testkit::WriteHostFile(host.StorePath("ALLFILES.DAT"), testkit::MakeDataFile(header));
}

HeldLock::HeldLock(const std::string& path, int kind)
    : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  // LOCK_NB fails the expectation at once where a conflicting lock would hang the test; a failed
  // open shows here too.
  EXPECT_EQ(flock(fd_, kind | LOCK_NB), 0);
}

HeldLock::~HeldLock() { close(fd_); }

}  // namespace e2e
