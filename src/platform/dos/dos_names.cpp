#include "platform/dos/dos_names.h"

#include <cctype>
#include <cstring>

namespace machine {

namespace {

bool DosChar(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// One field of an alias: spaces and dots dropped (as the long-name aliasing
// of later DOS versions does), anything else DOS refuses becomes "_".
std::string AliasField(const std::string& s, size_t max) {
  std::string out;
  for (char c : s) {
    if (out.size() == max) break;
    if (c == ' ' || c == '.') continue;
    out += DosChar(c) ? Upper(c) : '_';
  }
  return out;
}

}  // namespace

bool FitsDosName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && ext.empty()) return false;  // "FOO." is not "FOO" on the host
  for (char c : base) if (!DosChar(c)) return false;
  for (char c : ext) if (!DosChar(c)) return false;
  return true;
}

std::string DosNameTable::Alias(const std::string& host_name) {
  // The extension is what follows the last dot, unless that dot leads the
  // name (".profile" has no extension).
  const size_t dot = host_name.rfind('.');
  const bool has_ext = dot != std::string::npos && dot > 0;
  std::string base = AliasField(has_ext ? host_name.substr(0, dot) : host_name, 8);
  const std::string ext = has_ext ? AliasField(host_name.substr(dot + 1), 3) : "";
  // Built from characters and strings only: g++ 12 at -O3 warns wrongly
  // (-Wrestrict) when a string literal is assigned or added to these.
  if (base.empty()) base.push_back('_');
  for (unsigned n = 1;;) {
    const size_t digits = std::to_string(n).size();
    std::string prefix = base.substr(0, 8 - 1 - digits);
    std::string shape = prefix;
    shape += '~';
    shape += std::to_string(digits);
    shape += '.';
    shape += ext;
    unsigned& next = next_[shape];
    if (n < next) {
      n = next;   // everything below is taken; with more digits the shape changes
      if (std::to_string(n).size() != digits) continue;
    }
    next = n + 1;
    std::string candidate = prefix;
    candidate += '~';
    candidate += std::to_string(n);
    if (!ext.empty()) {
      candidate += '.';
      candidate += ext;
    }
    if (Take(candidate)) return candidate;
    ++n;
  }
}

std::string CutToDosName(const std::string& given, bool wildcards) {
  if (given == "." || given == "..") return given;
  const size_t dot = given.find('.');
  std::string base = given.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : given.substr(dot + 1);
  if (ext.find('.') != std::string::npos) return "";
  for (const std::string* part : {&base, &ext}) {
    for (char c : *part) {
      const bool wild = c == '*' || c == '?';
      if (!DosChar(c) && !(wildcards && wild)) return "";
    }
  }
  if (base.empty()) return "";
  if (base.size() > 8) base.resize(8);
  if (ext.size() > 3) ext.resize(3);
  return ext.empty() ? base : base + "." + ext;
}

std::string DosFcbForm(const std::string& name) {
  std::string fcb(11, ' ');
  if (name == "." || name == "..") {
    fcb.replace(0, name.size(), name);
    return fcb;
  }
  const size_t dot = name.find('.');
  const std::string fields[2] = {name.substr(0, dot),
                                 dot == std::string::npos ? "" : name.substr(dot + 1)};
  const size_t start[2] = {0, 8}, width[2] = {8, 3};
  for (int f = 0; f < 2; ++f) {
    for (size_t i = 0; i < width[f] && i < fields[f].size(); ++i) {
      if (fields[f][i] == '*') {
        for (size_t j = i; j < width[f]; ++j) fcb[start[f] + j] = '?';
        break;
      }
      fcb[start[f] + i] = Upper(fields[f][i]);
    }
  }
  return fcb;
}

bool DosPatternMatches(const std::string& pattern, const std::string& dos_name) {
  const std::string p = DosFcbForm(pattern);
  const std::string n = DosFcbForm(dos_name);
  for (size_t i = 0; i < 11; ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

}  // namespace machine
