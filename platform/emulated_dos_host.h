// The host calls the emulated DOS makes on open files, each counted in DosCallCounts. They
// return what POSIX returns (-1 with errno set on failure).
#pragma once

#include <cstddef>
#include <cstdint>

void CountDosCall();
long HostPread(int fd, void* buffer, size_t count, int64_t position);
long HostPwrite(int fd, const void* buffer, size_t count, int64_t position);
long HostFtruncate(int fd, int64_t length);
long HostFsync(int fd);
