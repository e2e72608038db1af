// Drive C: over a host folder, and more drives over others (a file's folder
// mapped as D:, ...): directories, the alias table of each folder, the handle
// table and find-first/next.
//
// Every look-up goes through the folder's listing, so a name opens exactly
// what find-first shows under that name. Symlinks are followed only while
// they stay inside C:'s folder; one that leads out is not there at all, and
// new files are created without following links, so nothing outside the
// folder is ever read, written or listed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/dos_internal.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_write_behind.h"
#include "platform/dosfs.h"
#include "platform/machine/layers.h"

namespace machine {

namespace {

constexpr int kDriveC = 2;
constexpr int kDrives = 26;          // LASTDRIVE=Z
// The current drive. A: and B: are the PC's floppy drives with no disk in
// them: they can be made current, as on any PC, but nothing on them can be read.
int current_drive = kDriveC;
constexpr int kFirstHandle = 5;      // 0..4 are the standard devices
constexpr int kHandles = 15;         // FILES=20, less the five devices
constexpr size_t kMaxDirChars = 63;  // DOS keeps 64 bytes for "DIR\SUB" and its terminator
constexpr int kSearches = 32;        // searches alive at once (find_t copies refer to them)

struct Entry {
  std::string host, dos;
  unsigned char attrib;
  long size;
  unsigned short wr_time, wr_date;
};

// Per host folder (path below the root, "" for the root): the DOS name each
// host name got, kept for the run so that an alias always names the same file.
std::map<std::string, std::map<std::string, std::string>> alias_tables;

std::string root;                 // the selected drive's folder, resolved; empty when it does not exist
std::vector<std::string> cur;     // the current directory of that drive, as host names

// The drives: the selected one (the last a path named, or the current one)
// lives in root, cur and alias_tables above, so that everything below works
// on "the drive" alone; the others wait here. Selecting swaps, in O(1).
struct DriveState {
  std::string root;
  std::vector<std::string> cur;
  std::map<std::string, std::map<std::string, std::string>> aliases;
};
DriveState parked[kDrives];
int selected = kDriveC;

void Select(int drive) {
  if (drive == selected) return;
  DriveState& was = parked[selected];
  std::swap(was.root, root);
  std::swap(was.cur, cur);
  std::swap(was.aliases, alias_tables);
  DriveState& now = parked[drive];
  std::swap(now.root, root);
  std::swap(now.cur, cur);
  std::swap(now.aliases, alias_tables);
  selected = drive;
}

// C: always (empty when its folder is missing), the others once mapped.
bool HasFolder(int drive) {
  if (drive < 0 || drive >= kDrives) return false;
  if (drive == kDriveC) return true;
  return !(drive == selected ? root : parked[drive].root).empty();
}

struct Handle {
  int fd = -1;
  unsigned mode = 0;
  WriteBehind pending;
  // A host write that failed while the handle did something else (a seek, a
  // read): told at the next commit or close, as a disk cache told it.
  bool write_failed = false;
  // The drive, folder and host name it was opened by, and whether it changed
  // the file since: the listing shows the file's new size and time at the close.
  int drive = kDriveC;
  std::vector<std::string> dir;
  std::string host;
  bool changed = false;
};
Handle handles[kHandles];

struct Search {
  unsigned generation = 0;
  std::vector<Entry> found;
};
Search searches[kSearches];
unsigned next_search = 0, search_generation = 0;

std::string Join(const std::vector<std::string>& parts) {
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : "/") + p;
  return s;
}

std::string HostPath(const std::vector<std::string>& dir, const std::string& leaf = "") {
  std::string s = root;
  for (const std::string& p : dir) s += "/" + p;
  if (!leaf.empty()) s += "/" + leaf;
  return s;
}

bool Inside(const std::string& resolved) {
  if (root == "/") return true;
  return resolved == root ||
         (resolved.size() > root.size() && resolved.compare(0, root.size(), root) == 0 &&
          resolved[root.size()] == '/');
}

// The resolved host path when it lies inside C:'s folder.
bool ResolveInside(const std::string& path, std::string* resolved) {
  char buf[PATH_MAX];
  if (!realpath(path.c_str(), buf)) return false;
  if (!Inside(buf)) return false;
  if (resolved) *resolved = buf;
  return true;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

void DosTime(time_t t, unsigned short* wr_time, unsigned short* wr_date) {
  struct tm tm_buf;
  if (!localtime_r(&t, &tm_buf) || tm_buf.tm_year < 80) {
    *wr_time = 0;
    *wr_date = (1 << 5) | 1;  // 1 January 1980, DOS's first day
    return;
  }
  const int year = std::min(tm_buf.tm_year - 80, 127);
  *wr_time = static_cast<unsigned short>(tm_buf.tm_hour << 11 | tm_buf.tm_min << 5 | tm_buf.tm_sec / 2);
  *wr_date = static_cast<unsigned short>(year << 9 | (tm_buf.tm_mon + 1) << 5 | tm_buf.tm_mday);
}

// An entry's fields from its stat; `at`/`name` (a folder descriptor and the
// name in it, or AT_FDCWD and a path) for the writability test, read_only_fs
// when its file system is mounted read-only.
Entry MakeEntry(const std::string& host, const std::string& dos, const struct stat& st, int at,
                const char* name, bool read_only_fs) {
  Entry e;
  e.host = host;
  e.dos = dos;
  if (S_ISDIR(st.st_mode)) {
    e.attrib = _A_SUBDIR;
    e.size = 0;
  } else {
    e.attrib = _A_ARCH;
    e.size = static_cast<long>(std::min<off_t>(st.st_size, 0x7FFFFFFF));
    // The attribute is the file's, as on DOS: a mode without write bits is
    // read-only even for a user (root) whom the host would let write. For
    // the owner (and root) the mode answers without asking the host.
    const uid_t me = geteuid();
    const bool mine = me == 0 || st.st_uid == me;
    if ((st.st_mode & 0222) == 0 || read_only_fs ||
        (mine ? me != 0 && (st.st_mode & 0200) == 0 : faccessat(at, name, W_OK, 0) != 0))
      e.attrib |= _A_RDONLY;
  }
  if (host[0] == '.' && host != "." && host != "..") e.attrib |= _A_HIDDEN;
  DosTime(st.st_mtime, &e.wr_time, &e.wr_date);
  return e;
}

// Whether the folder's file system is mounted read-only.
bool ReadOnlyFs(const std::string& path) {
  struct statvfs fs;
  return statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY);
}

// What a host name stands for, when a listing shows it at all: a file or
// folder, or a link to one that stays inside C:. `at`/`name` reach it from
// its folder (or AT_FDCWD and its path), `full` is its path.
bool ListedStat(int at, const char* name, const std::string& full, struct stat* st) {
  if (fstatat(at, name, st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(st->st_mode)) {
    if (!ResolveInside(full, nullptr) || stat(full.c_str(), st) != 0) return false;
  }
  return S_ISDIR(st->st_mode) || S_ISREG(st->st_mode);  // not devices, pipes, sockets
}

// One listing per folder, kept for the run: read again only when the host
// folder changed (its modification time, or another folder in its place),
// brought up to date by this layer's own creates, renames, deletes and
// writes. A folder changed so shortly before it was read that another change
// in the same tick of the host's clock would not show in its time is read
// again at its next use.
struct Listing {
  bool known = false;
  bool own = false;               // the stamp is of this layer's own last change
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime = {};
  struct timespec read_at = {};   // when the folder was read (the host's clock)
  size_t dots = 0;                // "." and ".." first, then the rest by DOS name
  std::vector<Entry> entries;
};
// Each drive's listings by Join(dir); the selected drive's are Listings().
std::map<std::string, Listing> listings_of_drive[kDrives];
std::map<std::string, Listing>& Listings() { return listings_of_drive[selected]; }

// What the host's clock may lag the modification times it stamps by.
constexpr long kStampTickNs = 50 * 1000 * 1000;

bool SameStamp(const Listing& l, const struct stat& st) {
  return l.dev == st.st_dev && l.ino == st.st_ino && l.mtime.tv_sec == st.st_mtim.tv_sec &&
         l.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

void TakeStamp(Listing* l, const struct stat& st) {
  l->dev = st.st_dev;
  l->ino = st.st_ino;
  l->mtime = st.st_mtim;
}

bool Trusted(const Listing& l, const struct stat& st) {
  if (!l.known || !SameStamp(l, st)) return false;
  if (l.own) return true;
  const long long changed = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  const long long read = l.read_at.tv_sec * 1000000000LL + l.read_at.tv_nsec;
  return changed + kStampTickNs < read;
}

// Reads the folder: every host name stat-ed, the DOS names given before
// kept, new host names taking their own name when it fits and is free, the
// rest aliases. False when the folder cannot be read.
bool ReadListing(const std::vector<std::string>& dir, const std::string& path, const struct stat& folder,
                 Listing* l) {
  l->known = false;
  l->entries.clear();
  clock_gettime(CLOCK_REALTIME, &l->read_at);
  DIR* d = opendir(path.c_str());
  if (!d) return false;
  struct Found {
    std::string name;
    struct stat st;
  };
  std::vector<Found> found;
  const int at = dirfd(d);
  while (dirent* de = readdir(d)) {
    std::string name = de->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (ListedStat(at, name.c_str(), path + "/" + name, &st)) found.push_back(Found{std::move(name), st});
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.name < b.name; });

  std::map<std::string, std::string>& table = alias_tables[Join(dir)];
  std::map<std::string, std::string> kept;
  DosNameTable taken;
  for (const Found& f : found) {
    auto it = table.find(f.name);
    if (it != table.end()) {
      kept.insert(*it);
      taken.Take(it->second);
    }
  }
  for (const Found& f : found) {
    if (kept.count(f.name) || !FitsDosName(f.name)) continue;
    const std::string dos = Upper(f.name);
    if (taken.Take(dos)) kept[f.name] = dos;
  }
  for (const Found& f : found)
    if (!kept.count(f.name)) kept[f.name] = taken.Alias(f.name);
  table = kept;

  const bool ro = ReadOnlyFs(path);
  if (!dir.empty()) {
    l->entries.push_back(MakeEntry(".", ".", folder, AT_FDCWD, path.c_str(), ro));
    const std::string parent = HostPath(std::vector<std::string>(dir.begin(), dir.end() - 1));
    struct stat st;
    if (stat(parent.c_str(), &st) == 0) l->entries.push_back(MakeEntry("..", "..", st, AT_FDCWD, parent.c_str(), ro));
  }
  l->dots = l->entries.size();
  for (const Found& f : found) l->entries.push_back(MakeEntry(f.name, table[f.name], f.st, at, f.name.c_str(), ro));
  closedir(d);
  std::sort(l->entries.begin() + static_cast<long>(l->dots), l->entries.end(),
            [](const Entry& a, const Entry& b) { return a.dos < b.dos; });
  TakeStamp(l, folder);
  l->own = false;
  l->known = true;
  return true;
}

// The folder's listing, read again when it changed; null when it cannot be read.
Listing* Listed(const std::vector<std::string>& dir) {
  if (root.empty()) return nullptr;
  const std::string path = HostPath(dir);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return nullptr;
  Listing& l = Listings()[Join(dir)];
  if (Trusted(l, st)) return &l;
  if (!ReadListing(dir, path, st, &l)) return nullptr;
  return &l;
}

// The listing of a folder: "." and ".." first below the root, then the
// files and folders sorted by DOS name. False when the folder cannot be read.
bool ListDir(const std::vector<std::string>& dir, std::vector<Entry>* out) {
  out->clear();
  const Listing* l = Listed(dir);
  if (!l) return false;
  *out = l->entries;
  return true;
}

// Where a DOS name stands, or would stand, among the listing's names.
std::vector<Entry>::iterator Place(Listing* l, const std::string& dos) {
  return std::lower_bound(l->entries.begin() + static_cast<long>(l->dots), l->entries.end(), dos,
                          [](const Entry& e, const std::string& d) { return e.dos < d; });
}

// The cached listing of a folder this layer has just changed, up to date
// before the change: null when there is none to bring up to date.
Listing* Cached(const std::vector<std::string>& dir) {
  auto it = Listings().find(Join(dir));
  return it != Listings().end() && it->second.known ? &it->second : nullptr;
}

// After this layer changed the folder: its new stamp is of that change.
void Restamp(Listing* l, const std::vector<std::string>& dir) {
  struct stat st;
  if (stat(HostPath(dir).c_str(), &st) != 0) {
    l->known = false;
    return;
  }
  TakeStamp(l, st);
  l->own = true;
}

// A host name this layer removed from a folder (deleted, renamed away).
void Unlisted(const std::vector<std::string>& dir, const std::string& host) {
  Listing* l = Cached(dir);
  if (!l) return;
  std::map<std::string, std::string>& table = alias_tables[Join(dir)];
  auto name = table.find(host);
  if (name != table.end()) {
    auto it = Place(l, name->second);
    if (it != l->entries.end() && it->host == host) l->entries.erase(it);
    table.erase(name);
  }
  Restamp(l, dir);
}

// A host name this layer made in a folder (created, renamed there) or whose
// file it changed (written, truncated): listed as a new listing would list
// it, an existing name with its DOS name kept.
void Relisted(const std::vector<std::string>& dir, const std::string& host, bool folder_changed) {
  Listing* l = Cached(dir);
  if (!l) return;
  const std::string path = HostPath(dir);
  std::map<std::string, std::string>& table = alias_tables[Join(dir)];
  auto known = table.find(host);
  const std::string full = path + "/" + host;
  struct stat st;
  if (!ListedStat(AT_FDCWD, full.c_str(), full, &st)) {
    // Not something a listing shows (or gone already): as if removed.
    if (known != table.end()) {
      auto it = Place(l, known->second);
      if (it != l->entries.end() && it->host == host) l->entries.erase(it);
      table.erase(known);
    }
    if (folder_changed) Restamp(l, dir);
    return;
  }
  if (known != table.end()) {
    auto it = Place(l, known->second);
    if (it != l->entries.end() && it->host == host) *it = MakeEntry(host, known->second, st, AT_FDCWD, full.c_str(), ReadOnlyFs(path));
    else l->known = false;   // not where it should be: read the folder again
  } else {
    std::string dos;
    if (FitsDosName(host)) {
      dos = Upper(host);
      auto it = Place(l, dos);
      if (it != l->entries.end() && it->dos == dos) dos.clear();   // taken by another name
    }
    if (dos.empty()) {
      DosNameTable taken;
      for (size_t i = l->dots; i < l->entries.size(); ++i) taken.Take(l->entries[i].dos);
      dos = taken.Alias(host);
    }
    table[host] = dos;
    l->entries.insert(Place(l, dos), MakeEntry(host, dos, st, AT_FDCWD, full.c_str(), ReadOnlyFs(path)));
  }
  if (folder_changed) Restamp(l, dir);
}

// A folder this layer moved: the listings of it and of everything below it
// are read again when next used.
void ForgetBelow(const std::vector<std::string>& dir) {
  const std::string key = Join(dir);
  std::map<std::string, Listing>& listings = Listings();
  for (auto it = listings.begin(); it != listings.end();) {
    const bool below = it->first == key || (it->first.size() > key.size() &&
                                            it->first.compare(0, key.size(), key) == 0 && it->first[key.size()] == '/');
    it = below ? listings.erase(it) : std::next(it);
  }
}

// "SUB\DIR" of a folder: the DOS names its parts were listed under.
std::string DirText(const std::vector<std::string>& dir) {
  std::string text;
  std::vector<std::string> walked;
  for (const std::string& host : dir) {
    text += (text.empty() ? "" : "\\") + alias_tables[Join(walked)][host];
    walked.push_back(host);
  }
  return text;
}

bool FindInDir(const std::vector<std::string>& dir, const std::string& dos_name, Entry* entry) {
  Listing* l = Listed(dir);
  if (!l) return false;
  const std::string want = Upper(dos_name);
  if (want == "." || want == "..") return false;
  auto it = Place(l, want);
  if (it == l->entries.end() || it->dos != want) return false;
  *entry = *it;
  return true;
}

// A DOS path split into its folder (walked from the current directory or the
// root) and its last part, cut to 8.3 as the program wrote it.
struct Path {
  int drive = kDriveC;           // selected by the parse
  std::vector<std::string> dir;  // host names below the root
  std::string leaf;              // "" when the path ends in a separator or names a drive only
};

// Splits off and checks the drive; DOS_OK with *rest pointing after it.
unsigned TakeDrive(const char* path, const char** rest, unsigned absent_drive) {
  *rest = path;
  if (path[0] && path[1] == ':') {
    const int letter = std::toupper(static_cast<unsigned char>(path[0]));
    if (letter < 'A' || letter > 'Z') return DOS_ENOPATH;
    if (!HasFolder(letter - 'A')) return absent_drive;
    Select(letter - 'A');
    *rest = path + 2;
  } else if (!HasFolder(current_drive)) {
    return DOS_ENOPATH;   // a floppy drive with no disk
  } else {
    Select(current_drive);
  }
  return DOS_OK;
}

// Walks a folder part ("A\B", "..", ".") from `dir`; '..' at the root stays there.
unsigned Walk(std::vector<std::string>* dir, const std::string& part) {
  if (part == "." || part.empty()) return DOS_OK;
  if (part == "..") {
    if (!dir->empty()) dir->pop_back();
    return DOS_OK;
  }
  const std::string dos = CutToDosName(part, false);
  Entry e;
  if (dos.empty() || !FindInDir(*dir, dos, &e) || !(e.attrib & _A_SUBDIR)) return DOS_ENOPATH;
  dir->push_back(e.host);
  return DOS_OK;
}

unsigned ParsePath(const char* text, Path* out, unsigned absent_drive = DOS_ENOPATH) {
  if (!text) return DOS_ENOPATH;
  const char* rest;
  if (unsigned r = TakeDrive(text, &rest, absent_drive)) return r;
  out->drive = selected;
  if (root.empty()) return DOS_ENOPATH;
  out->dir = (*rest == '\\' || *rest == '/') ? std::vector<std::string>{} : cur;
  std::vector<std::string> parts(1);
  for (const char* p = rest; *p; ++p) {
    if (*p == '\\' || *p == '/') parts.emplace_back();
    else parts.back() += *p;
  }
  for (size_t i = 0; i + 1 < parts.size(); ++i)
    if (unsigned r = Walk(&out->dir, parts[i])) return r;
  out->leaf = parts.back();
  return DOS_OK;
}

// The path of an existing file or folder, resolved and checked to lie inside.
unsigned Existing(const char* text, Entry* entry, std::string* host_path, Path* where = nullptr) {
  Path local;
  Path& p = where ? *where : local;
  if (unsigned r = ParsePath(text, &p)) return r;
  const std::string dos = CutToDosName(p.leaf, false);
  if (dos.empty() || dos == "." || dos == "..") return DOS_ENOFILE;
  if (!FindInDir(p.dir, dos, entry)) return DOS_ENOFILE;
  if (!ResolveInside(HostPath(p.dir, entry->host), host_path)) return DOS_ENOFILE;
  return DOS_OK;
}

unsigned FromErrno(int e, unsigned fallback) {
  switch (e) {
    case ENOENT: return DOS_ENOFILE;
    case ENOTDIR: return DOS_ENOPATH;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: case EEXIST: return DOS_EACCES;
    case EMFILE: case ENFILE: return DOS_EMFILE;
    case ENOMEM: return DOS_ENOMEM;
    case ENOSPC: case EDQUOT: return DOS_EWRITE;   // a full disk, as DOS's write fault
    default: return fallback;
  }
}

Handle* Find(int handle) {
  const int i = handle - kFirstHandle;
  if (i < 0 || i >= kHandles || handles[i].fd < 0) return nullptr;
  return &handles[i];
}

// The handle's writes out of the write-behind buffer, before anything else
// uses its file: false when one of them failed.
bool Settle(Handle* h) {
  if (h->pending.Active() && h->pending.Settle(h->fd) != 0) h->write_failed = true;
  return !h->write_failed;
}

unsigned NewHandle(int fd, unsigned mode, int* handle, const std::vector<std::string>& dir,
                   const std::string& host) {
  for (int i = 0; i < kHandles; ++i) {
    if (handles[i].fd < 0) {
      handles[i] = Handle{};
      handles[i].fd = fd;
      handles[i].mode = mode;
      handles[i].drive = selected;   // the drive of the path just opened
      handles[i].dir = dir;
      handles[i].host = host;
      *handle = kFirstHandle + i;
      return DOS_OK;
    }
  }
  close(fd);
  return DOS_EMFILE;
}

bool AnyFree() {
  for (const Handle& h : handles)
    if (h.fd < 0) return true;
  return false;
}

// Creates (exclusive) or truncates (existing) a file; the shared part of creat and creatnew.
unsigned Create(const char* path, unsigned attrib, bool must_be_new, int* handle) {
  if (!handle) return DOS_EINVFNC;
  if (attrib & (_A_SUBDIR | _A_VOLID)) return DOS_EACCES;
  if (!AnyFree()) return DOS_EMFILE;
  Path p;
  if (unsigned r = ParsePath(path, &p)) return r;
  const std::string given = CutToDosName(p.leaf, false);
  if (given.empty() || given == "." || given == "..") return DOS_EACCES;
  Entry e;
  int fd;
  std::string host = given;
  const bool existed = FindInDir(p.dir, given, &e);
  if (existed) {
    if (must_be_new) return DOS_EFILEEXISTS;
    if (e.attrib & (_A_SUBDIR | _A_RDONLY)) return DOS_EACCES;
    std::string host_path;
    if (!ResolveInside(HostPath(p.dir, e.host), &host_path)) return DOS_EACCES;
    fd = open(host_path.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
    host = e.host;
  } else {
    // A name that is not listed may still be taken on the host (a link that
    // leads out of the folder): O_EXCL and O_NOFOLLOW keep us off it.
    fd = open(HostPath(p.dir, given).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
              (attrib & _A_RDONLY) ? 0444 : 0666);
  }
  if (fd < 0) return FromErrno(errno, DOS_EACCES);
  Relisted(p.dir, host, !existed);
  return NewHandle(fd, O_RDWR_DOS, handle, p.dir, host);
}

}  // namespace

void DosFsInit(const MachineOptions& o) {
  for (Handle& h : handles) {
    if (h.fd >= 0) {
      Settle(&h);
      close(h.fd);
    }
    h = Handle{};
  }
  for (Search& s : searches) s = Search{};
  next_search = 0;
  DropReset();
  for (DriveState& d : parked) d = DriveState{};
  selected = kDriveC;
  alias_tables.clear();
  for (auto& l : listings_of_drive) l.clear();
  cur.clear();
  root.clear();
  current_drive = kDriveC;
  std::string folder = o.drive_c;
  if (folder.empty()) {
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf)) folder = buf;
  }
  char resolved[PATH_MAX];
  struct stat st;
  if (realpath(folder.c_str(), resolved) && stat(resolved, &st) == 0 && S_ISDIR(st.st_mode)) {
    root = resolved;
  } else {
    std::fprintf(stderr, "tonekiln: the folder for drive C: (%s) does not exist; C: is empty\n",
                 folder.c_str());
  }
}

}  // namespace machine

using machine::Entry;

unsigned _dos_open(const char* path, unsigned mode, int* handle) {
  if (!handle) return DOS_EINVFNC;
  const unsigned access_mode = mode & 7;
  if (access_mode > O_RDWR_DOS) return DOS_EACCES;   // DOS's "invalid access code"
  if (!machine::AnyFree()) return DOS_EMFILE;
  Entry e;
  std::string host_path;
  machine::Path p;
  if (unsigned r = machine::Existing(path, &e, &host_path, &p)) return r;
  if (e.attrib & _A_SUBDIR) return DOS_EACCES;
  if ((e.attrib & _A_RDONLY) && access_mode != O_RDONLY_DOS) return DOS_EACCES;
  static const int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  const int fd = open(host_path.c_str(), kFlags[access_mode] | O_CLOEXEC);
  if (fd < 0) return machine::FromErrno(errno, DOS_EACCES);
  return machine::NewHandle(fd, access_mode, handle, p.dir, e.host);
}

unsigned _dos_creat(const char* path, unsigned attrib, int* handle) {
  return machine::Create(path, attrib, false, handle);
}

unsigned _dos_creatnew(const char* path, unsigned attrib, int* handle) {
  return machine::Create(path, attrib, true, handle);
}

unsigned _dos_read(int handle, void* buffer, unsigned count, unsigned* done) {
  if (done) *done = 0;
  machine::Handle* h = machine::Find(handle);
  if (!h) return DOS_EBADF;
  if (h->mode == O_WRONLY_DOS) return DOS_EACCES;
  if (count && !buffer) return DOS_EINVFNC;
  machine::Settle(h);
  unsigned total = 0;
  while (total < count) {
    const ssize_t n = read(h->fd, static_cast<char*>(buffer) + total, count - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (done) *done = total;
      return errno == EIO ? DOS_EREAD : DOS_EACCES;
    }
    if (n == 0) break;
    total += static_cast<unsigned>(n);
  }
  if (done) *done = total;
  return DOS_OK;
}

unsigned _dos_write(int handle, const void* buffer, unsigned count, unsigned* done) {
  if (done) *done = 0;
  machine::Handle* h = machine::Find(handle);
  if (!h) return DOS_EBADF;
  if (h->mode == O_RDONLY_DOS) return DOS_EACCES;
  if (count == 0) {
    // A write of no bytes cuts the file at the current position, as DOS does.
    machine::Settle(h);
    h->changed = true;
    const off_t pos = lseek(h->fd, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(h->fd, pos) != 0) return DOS_EWRITE;
    return DOS_OK;
  }
  if (!buffer) return DOS_EINVFNC;
  h->changed = true;
  unsigned total = 0;
  const int e = h->pending.Write(h->fd, buffer, count, &total);
  if (done) *done = total;
  // A full disk is not an error to DOS: the caller sees fewer bytes written.
  if (e != 0 && e != ENOSPC && e != EFBIG) return DOS_EWRITE;
  return DOS_OK;
}

unsigned _dos_seek(int handle, long offset, int whence, long* position) {
  machine::Handle* h = machine::Find(handle);
  if (!h) return DOS_EBADF;
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (whence < DOS_SEEK_SET || whence > DOS_SEEK_END) return DOS_EINVFNC;
  machine::Settle(h);
  const off_t pos = lseek(h->fd, offset, kWhence[whence]);
  if (pos < 0) return DOS_EINVFNC;
  if (position) *position = static_cast<long>(pos);
  return DOS_OK;
}

unsigned _dos_filelength(int handle, long* length) {
  machine::Handle* h = machine::Find(handle);
  if (!h) return DOS_EBADF;
  machine::Settle(h);
  struct stat st;
  if (fstat(h->fd, &st) != 0) return DOS_EACCES;
  if (length) *length = static_cast<long>(st.st_size);
  return DOS_OK;
}

unsigned _dos_commit(int handle) {
  machine::Handle* h = machine::Find(handle);
  if (!h) return DOS_EBADF;
  const bool written = machine::Settle(h);
  h->write_failed = false;   // told now
  if (h->changed) {
    machine::Select(h->drive);
    machine::Relisted(h->dir, h->host, false);
  }
  if (fsync(h->fd) != 0 && errno != EINVAL && errno != EROFS) return DOS_EWRITE;
  return written ? DOS_OK : DOS_EWRITE;
}

unsigned _dos_close(int handle) {
  machine::Handle* h = machine::Find(handle);
  if (!h) return DOS_EBADF;
  const bool written = machine::Settle(h);
  if (h->changed) {
    machine::Select(h->drive);
    machine::Relisted(h->dir, h->host, false);
  }
  const int fd = h->fd;
  *h = machine::Handle{};
  // Linux releases the descriptor even when close reports an error, so the
  // handle is free either way; a delayed write error is still worth telling.
  if (close(fd) != 0 && errno == EIO) return DOS_EWRITE;
  return written ? DOS_OK : DOS_EWRITE;
}

unsigned _dos_delete(const char* path) {
  Entry e;
  std::string host_path;
  if (unsigned r = machine::Existing(path, &e, &host_path)) return r;
  if (e.attrib & (_A_SUBDIR | _A_RDONLY)) return DOS_EACCES;
  // Unlink the name in C:, not what a link inside C: points at.
  machine::Path p;
  machine::ParsePath(path, &p);
  if (unlink(machine::HostPath(p.dir, e.host).c_str()) != 0)
    return machine::FromErrno(errno, DOS_EACCES);
  machine::Unlisted(p.dir, e.host);
  return DOS_OK;
}

unsigned _dos_rename(const char* from, const char* to) {
  Entry src;
  std::string ignored;
  if (unsigned r = machine::Existing(from, &src, &ignored)) return r;
  machine::Path pf, pt;
  machine::ParsePath(from, &pf);
  if (unsigned r = machine::ParsePath(to, &pt)) return r;
  if (pt.drive != pf.drive) return DOS_ENOTSAMEDEVICE;
  const std::string given = machine::CutToDosName(pt.leaf, false);
  if (given.empty() || given == "." || given == "..") return DOS_EACCES;
  std::string target = given;
  Entry dst;
  if (machine::FindInDir(pt.dir, given, &dst)) {
    if (pt.dir == pf.dir && dst.host == src.host) return DOS_OK;
    if ((dst.attrib & (_A_SUBDIR | _A_RDONLY)) || (src.attrib & _A_SUBDIR)) return DOS_EACCES;
    target = dst.host;   // an alias keeps naming the host file it stands for
  }
  const std::string from_host = machine::HostPath(pf.dir, src.host);
  const std::string to_host = machine::HostPath(pt.dir, target);
  if (src.attrib & _A_SUBDIR) {
    // A folder must not move into itself.
    if (to_host.compare(0, from_host.size() + 1, from_host + "/") == 0) return DOS_EACCES;
  }
  if (rename(from_host.c_str(), to_host.c_str()) != 0) return machine::FromErrno(errno, DOS_EACCES);
  if (src.attrib & _A_SUBDIR) {
    std::vector<std::string> moved = pf.dir;
    moved.push_back(src.host);
    machine::ForgetBelow(moved);
  }
  machine::Unlisted(pf.dir, src.host);
  machine::Relisted(pt.dir, target, true);
  return DOS_OK;
}

// find_t's reserved bytes: "TKFF", the search's slot and generation, the
// position in its listing.
namespace {
struct FindState {
  char magic[4];
  uint32_t slot, generation, position;
};
static_assert(sizeof(FindState) <= sizeof(find_t::reserved));

void Fill(find_t* found, const Entry& e) {
  found->attrib = static_cast<char>(e.attrib);
  found->wr_time = e.wr_time;
  found->wr_date = e.wr_date;
  found->size = e.size;
  std::snprintf(found->name, sizeof found->name, "%s", e.dos.c_str());
}
}  // namespace

unsigned _dos_findfirst(const char* pattern, unsigned attrib, find_t* found) {
  if (!found) return DOS_EINVFNC;
  std::memset(found->reserved, 0, sizeof found->reserved);
  machine::Path p;
  if (unsigned r = machine::ParsePath(pattern, &p)) return r;
  // A lone "*" lists everything, as "*.*" does; cut to its 11-character form
  // its blank extension would keep out every name that has one.
  const std::string leaf = (p.leaf.empty() || p.leaf == "*") ? "*.*" : p.leaf;
  const std::string pat = machine::CutToDosName(leaf, true);
  if (pat.empty()) return DOS_ENOFILE;
  const machine::Listing* list = machine::Listed(p.dir);
  if (!list) return DOS_ENOPATH;

  // Hidden, system and folder entries come only when asked for; plain files always.
  const unsigned on_request = _A_HIDDEN | _A_SYSTEM | _A_SUBDIR;
  machine::Search& s = machine::searches[machine::next_search];
  const uint32_t slot = machine::next_search;
  machine::next_search = (machine::next_search + 1) % machine::kSearches;
  s.generation = ++machine::search_generation;
  s.found.clear();
  for (const Entry& e : list->entries)
    if ((e.attrib & on_request & ~attrib) == 0 && machine::DosPatternMatches(pat, e.dos))
      s.found.push_back(e);
  if (s.found.empty()) return DOS_ENOFILE;

  FindState st{{'T', 'K', 'F', 'F'}, slot, s.generation, 1};
  std::memcpy(found->reserved, &st, sizeof st);
  Fill(found, s.found[0]);
  return DOS_OK;
}

unsigned _dos_findnext(find_t* found) {
  if (!found) return DOS_EINVFNC;
  FindState st;
  std::memcpy(&st, found->reserved, sizeof st);
  if (std::memcmp(st.magic, "TKFF", 4) != 0 || st.slot >= machine::kSearches) return DOS_ENMFILE;
  machine::Search& s = machine::searches[st.slot];
  if (s.generation != st.generation || st.position >= s.found.size()) return DOS_ENMFILE;
  Fill(found, s.found[st.position]);
  ++st.position;
  std::memcpy(found->reserved, &st, sizeof st);
  return DOS_OK;
}

int getdisk() { return machine::current_drive; }

// A:, B:, C: and the mapped drives exist; any other drive leaves the current
// one, as DOS does.
int setdisk(int drive) {
  if (drive >= 0 && (drive <= machine::kDriveC || machine::HasFolder(drive))) machine::current_drive = drive;
  return machine::kDrives;
}

int getcurdir(int drive, char* directory) {
  const int d = drive == 0 ? machine::current_drive + 1 : drive;
  if (!machine::HasFolder(d - 1)) return -1;
  machine::Select(d - 1);
  const std::string text = machine::DirText(machine::cur);
  if (directory) std::snprintf(directory, machine::kMaxDirChars + 1, "%s", text.c_str());
  return 0;
}

unsigned _dos_getcwd(char* buffer, unsigned size_bytes) {
  char dir[machine::kMaxDirChars + 1];
  if (getcurdir(0, dir) != 0) return DOS_ENOPATH;   // a floppy drive with no disk
  const std::string text = std::string(1, static_cast<char>('A' + machine::current_drive)) + ":\\" + dir;
  if (!buffer || text.size() + 1 > size_bytes) return DOS_ENOMEM;   // nothing written: too small
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return DOS_OK;
}

unsigned _dos_chdir(const char* path) {
  if (!path || path[0] == '\0') return DOS_ENOPATH;
  machine::Path p;
  if (unsigned r = machine::ParsePath(path, &p, DOS_EINVDRV)) return r;
  if (unsigned r = machine::Walk(&p.dir, p.leaf)) return r;
  // Keep the current directory within what DOS can hold and hand back.
  if (machine::DirText(p.dir).size() > machine::kMaxDirChars) return DOS_ENOPATH;
  machine::cur = p.dir;
  return DOS_OK;
}

namespace machine {

namespace {

// The DOS path of a host file or folder on the selected drive; "" when it
// is not inside its folder.
std::string DosPathOnSelected(const std::string& host_path) {
  std::string resolved;
  if (root.empty() || !ResolveInside(host_path, &resolved)) return "";
  std::string rest = root == "/" ? resolved.substr(1) : resolved.substr(root.size());
  std::vector<std::string> dir;
  std::string dos = std::string(1, static_cast<char>('A' + selected)) + ":";
  size_t at = 0;
  while (at < rest.size()) {
    if (rest[at] == '/') {
      ++at;
      continue;
    }
    const size_t end = std::min(rest.find('/', at), rest.size());
    const std::string part = rest.substr(at, end - at);
    at = end;
    std::vector<Entry> entries;
    if (!ListDir(dir, &entries)) return "";
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.host == part; });
    if (it == entries.end()) return "";
    dos += "\\" + it->dos;
    dir.push_back(part);
  }
  return dos.size() == 2 ? dos + "\\" : dos;
}

}  // namespace

std::string DosPathOfHost(const std::string& host_path) {
  Select(kDriveC);
  return DosPathOnSelected(host_path);
}

std::string MapHostFolder(const std::string& host_folder) {
  char resolved[PATH_MAX];
  struct stat st;
  if (!realpath(host_folder.c_str(), resolved) || stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  for (int d = kDriveC + 1; d < kDrives; ++d) {
    if (HasFolder(d)) {
      Select(d);
      if (root == resolved) return std::string(1, static_cast<char>('A' + d)) + ":\\";
    }
  }
  // The first free letter; when every one is taken, Z: is mapped anew (a
  // drive that was current is left for C:).
  int d = kDriveC + 1;
  while (d < kDrives - 1 && HasFolder(d)) ++d;
  Select(d);
  root = resolved;
  cur.clear();
  alias_tables.clear();
  Listings().clear();
  if (current_drive == d) current_drive = kDriveC;
  return std::string(1, static_cast<char>('A' + d)) + ":\\";
}

std::string DosPathOfHostFile(const std::string& host_path) {
  std::string dos = DosPathOfHost(host_path);
  if (!dos.empty()) return dos;
  for (int d = kDriveC + 1; d < kDrives; ++d) {
    if (!HasFolder(d)) continue;
    Select(d);
    dos = DosPathOnSelected(host_path);
    if (!dos.empty()) return dos;
  }
  char resolved[PATH_MAX];
  if (!realpath(host_path.c_str(), resolved)) return "";
  const std::string full = resolved;
  const size_t slash = full.rfind('/');
  const std::string folder = slash == 0 ? "/" : full.substr(0, slash);
  if (MapHostFolder(folder).empty()) return "";
  return DosPathOnSelected(full);
}

}  // namespace machine
