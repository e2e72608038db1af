// The write-behind buffer of one open file: a program's consecutive small
// writes go to the host as a few large ones, as a DOS disk cache wrote them.
//
// A write is taken into the buffer only when the disk has room for it and
// the file may grow that far (the process's file-size limit), looked at for
// a stretch ahead of the writes at a time, so that a full disk still shows
// as the short write of the moment it happens: where there is no room the
// write goes to the host at once, just as an unbuffered one. (Room is not
// reserved: a host reservation makes a file slow to delete or replace. Should
// another program take the room in between, the failure is told by Settle,
// at the program's commit or close.)
#pragma once
#include <sys/types.h>

#include <vector>

namespace machine {

class WriteBehind {
 public:
  // As write(2) on fd at its position: 0 with *done the bytes written (fewer
  // than count on a full disk), or an errno when the host refused.
  int Write(int fd, const void* data, unsigned count, unsigned* done);
  // Everything written reaches the host and fd's position is where the
  // writes left it: before any other use of fd. 0, or the errno of a failed
  // host write (those bytes are lost).
  int Settle(int fd);
  // True after a write until Settle: Settle has work to do.
  bool Active() const { return active_; }

 private:
  int Flush(int fd);

  bool active_ = false;
  std::vector<char> buffer_;
  off_t at_ = 0;         // the file offset of buffer_[0]; fd's own position while active
  off_t room_to_ = 0;    // the disk was seen to have room for writes up to here
};

}  // namespace machine
