// A write to a pipe that its reader has closed fails on Windows, with no signal; the run time
// gives it EINVAL, and the program must still know it for a closed pipe, as EPIPE.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/host/host_signals.h"
#include "platform/host/host_text_output.h"

using namespace offsweep;

namespace {

TEST(BrokenPipeTest, AWriteToAPipeWithoutItsReaderIsAClosedPipe) {
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
  ASSERT_TRUE(CloseHandle(reader));
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(writer), _O_BINARY);
  ASSERT_GE(fd, 0);
  std::FILE* stream = _fdopen(fd, "wb");
  ASSERT_NE(stream, nullptr);
  std::setvbuf(stream, nullptr, _IONBF, 0);
  errno = 0;
  EXPECT_FALSE(WriteStandardText(stream, std::string(100, 'x')));
  EXPECT_EQ(FailedWriteErrno(), EPIPE) << "errno " << errno << ", Windows error " << GetLastError();
  std::fclose(stream);
}

// Any other failure keeps its own errno, whatever a pipe did before it.
TEST(BrokenPipeTest, AnotherFailureKeepsItsErrno) {
  SetLastError(ERROR_NO_DATA);
  errno = ENOSPC;
  EXPECT_EQ(FailedWriteErrno(), ENOSPC);
}

}  // namespace
