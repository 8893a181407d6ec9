/*
 * Sorts the words of a command line into option values and file names, and turns some options into
 * checked numbers. The constructor does the parsing in one pass; the private methods share its
 * word index and move it on when a value is a word of its own. Options end up as text under their
 * long name, whichever form was typed. Numbers are checked only when an option function asks for
 * them, so a bad one throws UsageError there and not in the constructor.
 */
#include "arguments.hpp"

#include "wpg_row_length.h"

#include <charconv>
#include <thread>

namespace wpgtool {

namespace {

const OptionDefinition *findLong(const std::vector<OptionDefinition> &definitions,
                                 const std::string &name) {
    for (const OptionDefinition &definition : definitions)
        if (name == definition.longName) return &definition;
    return nullptr;
}

// A shortName of 0 means none, so it is skipped before the comparison.
const OptionDefinition *findShort(const std::vector<OptionDefinition> &definitions, char name) {
    for (const OptionDefinition &definition : definitions)
        if (definition.shortName != 0 && definition.shortName == name) return &definition;
    return nullptr;
}

// The whole text must be a number: "", "4x", "+4" and values too big for a long all give nullopt.
// A minus sign is accepted, so callers check the range.
std::optional<long> parseNumber(const std::string &text) {
    long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

} // namespace

Arguments::Arguments(const std::vector<std::string> &words,
                     const std::vector<OptionDefinition> &definitions) {
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i];
        if (word == "--") {
            files_.insert(files_.end(), words.begin() + static_cast<ptrdiff_t>(i) + 1, words.end());
            break;
        }
        // A lone "-" and an empty word count as file names.
        if (word.size() < 2 || word[0] != '-') {
            files_.push_back(word);
            continue;
        }
        if (word[1] != '-') {
            parseShortOptions(words, i, definitions);
            continue;
        }
        const auto equals = word.find('=');
        // For "--jobs=4" the sign is at 6, so 4 characters from position 2 give "jobs". Without
        // one, npos takes the rest of the word.
        const OptionDefinition *definition = findLong(
            definitions, word.substr(2, equals == std::string::npos ? equals : equals - 2));
        if (definition == nullptr) throw UsageError("unknown option " + word);
        std::optional<std::string> attached;
        // "--jobs=" attaches an empty value, which differs from none: the next word is then not
        // used.
        if (equals != std::string::npos) attached = word.substr(equals + 1);
        take(*definition, attached, words, i);
    }
}

// "-fq" is "-f -q"; the first option that takes a value takes the rest of
// the word ("-j4"), or the next word.
void Arguments::parseShortOptions(const std::vector<std::string> &words, size_t &i,
                                  const std::vector<OptionDefinition> &definitions) {
    const std::string &word = words[i];
    for (size_t at = 1; at < word.size(); ++at) {
        const OptionDefinition *definition = findShort(definitions, word[at]);
        if (definition == nullptr) throw UsageError("unknown option -" + word.substr(at, 1));
        if (!definition->takesValue) {
            values_[definition->longName] = "";
            continue;
        }
        std::optional<std::string> attached;
        if (at + 1 < word.size()) attached = word.substr(at + 1);
        // This may move i to the next word, so the caller's loop goes on after the value.
        take(*definition, attached, words, i);
        return;
    }
}

void Arguments::take(const OptionDefinition &definition, std::optional<std::string> attached,
                     const std::vector<std::string> &words, size_t &i) {
    if (!definition.takesValue) {
        if (attached)
            throw UsageError("option --" + std::string(definition.longName) + " takes no value");
        values_[definition.longName] = "";
        return;
    }
    if (!attached) {
        if (i + 1 >= words.size())
            throw UsageError("option --" + std::string(definition.longName) + " needs a value");
        // The next word is taken whatever it looks like, so "--jobs -1" gives "-1".
        attached = words[++i];
    }
    // A repeated option keeps its last value.
    values_[definition.longName] = *attached;
}

std::optional<std::string> Arguments::value(const std::string &longName) const {
    const auto found = values_.find(longName);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

unsigned jobsOption(const Arguments &arguments) {
    const auto text = arguments.value("jobs");
    if (!text) return 1;
    const auto number = parseNumber(*text);
    if (!number || *number < 0 || *number > 1024)
        throw UsageError("--jobs takes a number of 0 to 1024, not '" + *text + "'");
    // 0 asks for one job per hardware thread; hardware_concurrency may return 0 when it cannot
    // tell, hence the minimum of 1.
    if (*number == 0) return std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(*number);
}

uint64_t maxPixelsOption(const Arguments &arguments, uint64_t fallback) {
    const auto text = arguments.value("max-pixels");
    if (!text) return fallback;
    const auto number = parseNumber(*text);
    if (!number || *number < 1)
        throw UsageError("--max-pixels takes a number of pixels of at least 1, not '" + *text +
                         "'");
    return static_cast<uint64_t>(*number);
}

std::optional<int32_t> bitsPerPixelOption(const Arguments &arguments) {
    const auto text = arguments.value("bpp");
    if (!text) return std::nullopt;
    const auto number = parseNumber(*text);
    // The range is checked before the cast, which would otherwise turn 4294967297 into 1, a
    // supported depth.
    if (!number || *number < 0 || *number > long{UINT32_MAX} ||
        !wpgIsSupportedDepth(static_cast<uint32_t>(*number)))
        throw UsageError("--bpp takes 1, 4 or 8, not '" + *text + "'");
    return static_cast<int32_t>(*number);
}

} // namespace wpgtool
