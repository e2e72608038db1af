// DOS file and directory services over host folders, with the rules DOS
// programs expect: names looked up without regard to case, listed in upper
// case, an 8.3 alias for every host name that does not fit; drive C: is a host
// folder (by default the one the program was started in), and C:\ is current
// at start. D: onwards are folders the machine mapped (a file's folder named
// on its command line or dropped on its window), the same rules on each. Every call returns 0 on success or a DOS error code; none throws.
#pragma once
#include <cstdint>

enum : unsigned {
  DOS_OK = 0, DOS_EINVFNC = 1, DOS_ENOFILE = 2, DOS_ENOPATH = 3, DOS_EMFILE = 4,
  DOS_EACCES = 5, DOS_EBADF = 6, DOS_ENOMEM = 8, DOS_EINVDRV = 15, DOS_ENOTSAMEDEVICE = 17, DOS_ENMFILE = 18,
  DOS_EWRITE = 29, DOS_EREAD = 30, DOS_EFILEEXISTS = 80,
};

// Open modes and attributes.
enum : unsigned { O_RDONLY_DOS = 0, O_WRONLY_DOS = 1, O_RDWR_DOS = 2 };
enum : unsigned { _A_NORMAL = 0x00, _A_RDONLY = 0x01, _A_HIDDEN = 0x02, _A_SYSTEM = 0x04,
                  _A_VOLID = 0x08, _A_SUBDIR = 0x10, _A_ARCH = 0x20 };
enum : int { DOS_SEEK_SET = 0, DOS_SEEK_CUR = 1, DOS_SEEK_END = 2 };

unsigned _dos_open(const char* path, unsigned mode, int* handle);
unsigned _dos_creat(const char* path, unsigned attrib, int* handle);     // create or truncate
unsigned _dos_creatnew(const char* path, unsigned attrib, int* handle);  // fails when it exists
unsigned _dos_read(int handle, void* buffer, unsigned count, unsigned* done);
unsigned _dos_write(int handle, const void* buffer, unsigned count, unsigned* done);
unsigned _dos_seek(int handle, long offset, int whence, long* position);
unsigned _dos_filelength(int handle, long* length);
unsigned _dos_commit(int handle);   // flush to disk; reports a write error
unsigned _dos_close(int handle);
unsigned _dos_delete(const char* path);
unsigned _dos_rename(const char* from, const char* to);   // replaces an existing 'to'

struct find_t {
  char reserved[21];     // the search's own state
  char attrib;
  unsigned short wr_time, wr_date;
  long size;
  char name[13];         // the DOS name (8.3, upper case)
};
// attrib 0 finds normal files; with _A_SUBDIR directories are found too.
unsigned _dos_findfirst(const char* pattern, unsigned attrib, find_t* found);
unsigned _dos_findnext(find_t* found);

// Drives: 0 = A, 1 = B, 2 = C, as the run-time library's getdisk/setdisk.
int getdisk();
int setdisk(int drive);              // returns the number of drives; an absent drive leaves the current one
// The current directory of a drive (0 = current, 1 = A, ...) without the drive
// and leading backslash ("" at the root); 0 on success, -1 for an absent drive.
int getcurdir(int drive, char* directory);
// "C:\DIR\SUB" of the current drive and directory; 0 on success.
unsigned _dos_getcwd(char* buffer, unsigned size_bytes);
unsigned _dos_chdir(const char* path);   // may name a drive; changes that drive's directory
