// SPDX-License-Identifier: MIT
// Loaded into a run with LD_PRELOAD: the allocation numbered FBWIDTH_FAIL_ALLOCATION (from 1,
// counting every malloc, calloc, realloc and aligned allocation of the process) fails once,
// as when the host has no memory left at that moment. With FBWIDTH_ALLOCATION_COUNT naming
// a file, the number of allocations the process made is written there when it ends.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

unsigned long made = 0;
unsigned long failing = static_cast<unsigned long>(-1);  // none until the settings are read
bool read_settings = false;

// Whether this allocation is the one that fails.
bool fails() {
  if (!read_settings) {
    read_settings = true;
    if (const char* number = getenv("FBWIDTH_FAIL_ALLOCATION"); number != nullptr) {
      failing = strtoul(number, nullptr, 10);
    }
  }
  if (++made != failing) return false;
  errno = ENOMEM;
  return true;
}

struct CountAtExit {
  ~CountAtExit() {
    const char* path = getenv("FBWIDTH_ALLOCATION_COUNT");
    if (path == nullptr) return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char text[32];
    const int size = std::snprintf(text, sizeof text, "%lu\n", made);
    if (size > 0 && write(fd, text, static_cast<std::size_t>(size)) < 0) {
    }
    close(fd);
  }
} count_at_exit;

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  return fails() ? nullptr : __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  return fails() ? nullptr : __libc_calloc(count, size);
}

void* realloc(void* memory, std::size_t size) {
  return fails() ? nullptr : __libc_realloc(memory, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return fails() ? nullptr : __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
  return fails() ? nullptr : __libc_memalign(alignment, size);
}

int posix_memalign(void** memory, std::size_t alignment, std::size_t size) {
  if (fails()) return ENOMEM;
  void* made_memory = __libc_memalign(alignment, size);
  if (made_memory == nullptr) return ENOMEM;
  *memory = made_memory;
  return 0;
}
}
