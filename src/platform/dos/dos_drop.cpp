// Files dropped on the window, waiting for the program (platform/drop.h):
// the host hands over host paths, the program takes them as DOS paths,
// each file's folder mapped as a drive when it lies outside C:.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos_internal.h"
#include "platform/drop.h"

namespace machine {

namespace {

bool waiting = false;
std::vector<std::string> items;   // host paths, a folder already opened into its files
size_t next_item = 0;

}  // namespace

void DropFiles(const std::vector<std::string>& host_paths) {
  namespace fs = std::filesystem;
  items.clear();
  next_item = 0;
  for (const std::string& p : host_paths) {
    std::error_code ec;
    if (!fs::is_directory(p, ec)) {
      items.push_back(p);
      continue;
    }
    // A folder's plain files, in the order DOS lists them.
    std::vector<std::pair<std::string, std::string>> files;   // DOS path, host path
    for (const auto& e : fs::directory_iterator(p, ec)) {
      if (!e.is_regular_file(ec) || e.path().filename().string()[0] == '.') continue;
      files.emplace_back(DosPathOfHostFile(e.path().string()), e.path().string());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) items.push_back(f.second);
  }
  waiting = true;
}

void DropReset() {
  waiting = false;
  items.clear();
  next_item = 0;
}

}  // namespace machine

int DropWaiting() { return machine::waiting ? 1 : 0; }

int DropNext(char* path, unsigned size_bytes) {
  while (machine::waiting && machine::next_item < machine::items.size()) {
    const std::string dos = machine::DosPathOfHostFile(machine::items[machine::next_item++]);
    if (dos.empty() || dos.size() + 1 > size_bytes) continue;   // gone since, or too long a path
    std::snprintf(path, size_bytes, "%s", dos.c_str());
    return 1;
  }
  return 0;
}

void DropDone() { machine::DropReset(); }
