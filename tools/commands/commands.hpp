// The commands of wpgtool. Each takes the words after its name and returns
// the exit status: 0 when every file succeeded, 1 when any failed; a
// UsageError (status 2) for a command line that does not parse.
#pragma once

#include "../arguments.hpp"
#include "wpg_host.hpp"

#include <string>
#include <vector>

namespace wpgtool {

int runInfo(const std::vector<std::string> &words);
int runDecode(const std::vector<std::string> &words);
int runEncode(const std::vector<std::string> &words);

// Shared by the commands: the filter library (--filter, or the installed
// one), and the options every command has.
wpghost::Filter openFilter(const Arguments &arguments);
inline const OptionDefinition kHelpOption{"help", 'h', false};
inline const OptionDefinition kFilterOption{"filter", 0, true};
inline const OptionDefinition kJobsOption{"jobs", 'j', true};
inline const OptionDefinition kQuietOption{"quiet", 'q', false};

// The progress bar goes to a terminal only, and only for more than one file.
bool wantProgressBar(size_t files, bool quiet);
std::string exitSummary(const char *verb, size_t succeeded, size_t failed);

} // namespace wpgtool
