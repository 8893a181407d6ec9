/*
 * Picks the row of the format table that a command is to write: by the format name if one is
 * given, else by the output's extension, else the command's first row. findFormat and listOf take
 * the column to compare or print as a pointer to member, so the same loops serve names, extensions
 * and commands. What they find points into the constant table and stays valid for the whole run. A
 * choice the command does not write ends in a UsageError whose suggestions come from the same
 * table.
 */
#include "output/output_formats.hpp"

#include "arguments.hpp"

#include <algorithm>
#include <cctype>

namespace wpgtool {

namespace {

// ".png" or "png, svg": what `command` writes, as `field` of each row.
std::string listOf(std::string_view command, std::string_view OutputFormat::*field) {
    std::string list;
    for (const OutputFormat &format : kOutputFormats)
        if (format.command == command)
            list += (list.empty() ? "" : ", ") + std::string(format.*field);
    return list;
}

const OutputFormat *findFormat(std::string_view command, std::string_view OutputFormat::*field,
                               std::string_view value) {
    for (const OutputFormat &format : kOutputFormats)
        if (format.command == command && format.*field == value) return &format;
    return nullptr;
}

// " (encode writes .wpg)" when another command writes that extension.
std::string otherWriter(std::string_view command, const std::string &extension) {
    for (const OutputFormat &format : kOutputFormats)
        if (format.command != command && format.extension == extension)
            return " (" + std::string(format.command) + " writes " + extension + ")";
    return "";
}

} // namespace

std::string extensionOf(const std::string &name) {
    // Four kinds of name have no extension: no dot at all, a last dot before the last slash, a
    // trailing dot ("logo."), and a last dot that begins the file's own name ("dir/.png"), which
    // marks a hidden file.
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot + 1 == name.size() || dot == (slash == std::string::npos ? 0 : slash + 1))
        return "";
    std::string extension = name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

const OutputFormat &chooseOutputFormat(std::string_view command,
                                       const std::optional<std::string> &output,
                                       const std::optional<std::string> &format) {
    const std::string names = listOf(command, &OutputFormat::name);
    if (format) {
        if (const OutputFormat *chosen = findFormat(command, &OutputFormat::name, *format))
            return *chosen;
        throw UsageError("--format " + *format + ": " + std::string(command) + " writes " + names);
    }
    // Matching the command column against the command finds its first row, so the order of the
    // table sets the default: png for decode. The command must have a row, as the result is
    // dereferenced without a check.
    const OutputFormat *first = findFormat(command, &OutputFormat::command, command);
    if (!output || *output == "-") return *first;
    const std::string extension = extensionOf(*output);
    if (extension.empty()) return *first;
    if (const OutputFormat *chosen = findFormat(command, &OutputFormat::extension, extension))
        return *chosen;
    throw UsageError(*output + ": " + std::string(command) + " does not write " + extension +
                     " files" + otherWriter(command, extension) + "; it writes " +
                     listOf(command, &OutputFormat::extension) + " (name the output so, or say " +
                     "which to write under this name with --format " + names + ")");
}

} // namespace wpgtool
