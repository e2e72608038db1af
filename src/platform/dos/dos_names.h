// DOS file-name rules, apart from any folder: which host names fit 8.3 as
// they are, the alias a host name gets when it does not, how a name the
// program writes is cut to 8.3, and the wildcard match of find-first.
#pragma once
#include <set>
#include <string>

namespace machine {

// True when the host name can be shown as it is (upper-cased): a base of
// 1..8 and an extension of 0..3 characters DOS allows, at most one dot.
bool FitsDosName(const std::string& host_name);

// A "BASE~N.EXT" alias for a host name, unique against `taken` (upper-case
// DOS names of the same folder). The result is added to `taken`.
std::string MakeDosAlias(const std::string& host_name, std::set<std::string>* taken);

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
