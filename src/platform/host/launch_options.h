// The launcher's command line: the machine's options first, then the
// editor's own arguments. Kept apart from main() so that tests can feed it.
#pragma once
#include <string>
#include <vector>

#include "platform/machine/options.h"

namespace machine {

enum class LaunchParse { Run, Help, Version, Error };

// Machine options anywhere on the line are taken out; every other argument
// goes, in order, to the editor (after "--", everything does). An unknown
// "--" option is an error rather than an editor argument: a mistyped machine
// option must not quietly start the default machine.
// On Error, *error says which option and why.
LaunchParse ParseLaunchOptions(int argc, const char* const* argv, MachineOptions* options,
                               std::vector<std::string>* editor_args, std::string* error);

// The --help text.
const char* LaunchUsage();

}  // namespace machine
