#include "platform/dos/dos_write_behind.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace machine {

namespace {

// A program's 512-byte pieces leave here a quarter megabyte at a time; the
// room on the disk is looked at a megabyte ahead, and must leave a margin for
// the file system's own blocks.
constexpr size_t kBufferBytes = 256 * 1024;
constexpr off_t kAheadBytes = 1024 * 1024;
constexpr unsigned long long kMarginBytes = 1024 * 1024;

// write(2) until everything is out or the host stops: 0, or its errno with
// *done what got out before.
int HostWrite(int fd, const char* data, size_t count, size_t* done) {
  *done = 0;
  while (*done < count) {
    const ssize_t n = write(fd, data + *done, count - *done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    *done += static_cast<size_t>(n);
  }
  return 0;
}

// Whether fd's file may grow to `to` bytes, `more` of them new on the disk.
bool Room(int fd, off_t to, off_t more) {
  rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  if (limit.rlim_cur != RLIM_INFINITY && static_cast<unsigned long long>(to) > limit.rlim_cur) return false;
  struct statvfs fs;
  if (fstatvfs(fd, &fs) != 0) return false;
  // What an ordinary user may still take: the blocks kept for root are not counted.
  const unsigned long long free_bytes = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
  return free_bytes >= static_cast<unsigned long long>(more) + kMarginBytes;
}

}  // namespace

int WriteBehind::Flush(int fd) {
  if (buffer_.empty()) return 0;
  size_t done;
  const int e = HostWrite(fd, buffer_.data(), buffer_.size(), &done);
  at_ += static_cast<off_t>(done);
  buffer_.clear();
  return e;
}

int WriteBehind::Write(int fd, const void* data, unsigned count, unsigned* done) {
  *done = 0;
  const char* bytes = static_cast<const char*>(data);
  if (!active_) {
    struct stat st;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      active_ = true;
      at_ = room_to_ = at;
      buffer_.reserve(kBufferBytes);
    }
  }
  if (active_) {
    if (buffer_.size() + count > kBufferBytes)
      if (const int e = Flush(fd)) return e;
    const off_t from = at_ + static_cast<off_t>(buffer_.size());
    bool room = count <= kBufferBytes && from + count <= room_to_;
    if (count <= kBufferBytes && !room && Room(fd, from + kAheadBytes, kAheadBytes)) {
      room_to_ = from + kAheadBytes;
      room = true;
    }
    if (room) {
      buffer_.insert(buffer_.end(), bytes, bytes + count);
      *done = count;
      return 0;
    }
    // No room (a full disk, a file-size limit) or a piece larger than the
    // buffer: straight to the host, after what waits here.
    if (const int e = Flush(fd)) return e;
  }
  size_t written;
  const int e = HostWrite(fd, bytes, count, &written);
  *done = static_cast<unsigned>(written);
  if (active_) at_ += static_cast<off_t>(written);
  return e;
}

int WriteBehind::Settle(int fd) {
  if (!active_) return 0;
  const int e = Flush(fd);
  active_ = false;
  return e;
}

}  // namespace machine
