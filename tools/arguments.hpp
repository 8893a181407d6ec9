// The command line of one command: options by long and short name, and the
// file names around them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace wpgtool {

// A command line that does not parse: exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OptionDefinition {
    const char *longName; // "jobs" for --jobs
    char shortName;       // 'j' for -j, 0 for none
    bool takesValue;
};

class Arguments {
public:
    // Options may stand anywhere; "--" ends them. Values come as the next
    // word or after "=" ("--jobs 4", "--jobs=4", "-j 4", "-j4"). Short
    // options without a value combine, the last may take one ("-fq",
    // "-fj4").
    Arguments(const std::vector<std::string> &words,
              const std::vector<OptionDefinition> &definitions);

    bool has(const std::string &longName) const { return values_.count(longName) != 0; }
    std::optional<std::string> value(const std::string &longName) const;
    const std::vector<std::string> &files() const { return files_; }

private:
    void parseShortOptions(const std::vector<std::string> &words, size_t &i,
                           const std::vector<OptionDefinition> &definitions);
    void take(const OptionDefinition &definition, std::optional<std::string> attached,
              const std::vector<std::string> &words, size_t &i);

    std::map<std::string, std::string> values_;
    std::vector<std::string> files_;
};

// Helpers for the options that several commands share.
unsigned jobsOption(const Arguments &arguments);
std::optional<int32_t> bitsPerPixelOption(const Arguments &arguments);
// --max-pixels, or `fallback` without it.
uint64_t maxPixelsOption(const Arguments &arguments, uint64_t fallback);

} // namespace wpgtool
