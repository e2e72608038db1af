// DOS file-name rules, apart from any folder: which host names fit 8.3 as
// they are, the alias a host name gets when it does not, how a name the
// program writes is cut to 8.3, and the wildcard match of find-first.
#pragma once
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace machine {

// True when the host name can be shown as it is (upper-cased): a base of
// 1..8 and an extension of 0..3 characters DOS allows, at most one dot.
bool FitsDosName(const std::string& host_name);

// The DOS names one listing of a folder gives out (upper case), and the
// "BASE~N.EXT" aliases of host names that do not fit 8.3. Each alias takes
// the lowest free N; a folder of many long names sharing a prefix costs one
// step per alias, not a search from ~1 for every name.
class DosNameTable {
 public:
  // Takes a DOS name as it is; false when the table has it already.
  bool Take(const std::string& dos_name) { return taken_.insert(dos_name).second; }
  // An alias for a host name that no name in the table has; it is taken.
  std::string Alias(const std::string& host_name);

 private:
  std::unordered_set<std::string> taken_;
  // For each shape of alias (the part before "~", the number of digits
  // after it, the extension), the lowest N not yet known to be taken.
  std::unordered_map<std::string, unsigned> next_;
};

// A name as the program wrote it, cut to DOS's 8.3 the way DOS cuts it
// ("LongFileName.wav" -> "LongFile.wav"), case kept. Empty when the name
// cannot be a DOS name (characters DOS refuses, a second dot, no base).
// With `wildcards` the characters * and ? are taken.
std::string CutToDosName(const std::string& given, bool wildcards);

// The 11-character blank-padded form ("FOO     WAV") of a DOS name or pattern;
// * fills the rest of its field with ?, "." and ".." stay as they are.
std::string DosFcbForm(const std::string& name);

// Find-first's match: the pattern's ? stands for any character, blanks included.
bool DosPatternMatches(const std::string& pattern, const std::string& dos_name);

}  // namespace machine
