/*
 * Chooses an output path for each input and records a reason where it must not be written. Paths
 * are compared through fileIdentity, so different spellings of one file match. All inputs are
 * identified before any output is checked, which catches an output that would overwrite an input
 * later in the list. Problems are stored in the plan for the caller instead of being thrown.
 */
#include "batch/output_plan.hpp"

#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <system_error>

namespace wpgtool {

namespace fs = std::filesystem;

// One name per file: an existing file by its device and inode (so that hard
// links match), any other path with symbolic links and ".." resolved.
std::string fileIdentity(const std::string &path) {
    if (path == "-") return "standard stream"; // stdin and stdout, not a file named "-"
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0)
        return "inode " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    // The path may not exist yet: weakly_canonical resolves the part that does and normalises the
    // rest as text. If that fails, the path stands as given.
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
    return error ? path : resolved.string();
}

std::vector<PlannedOutput> planOutputs(const std::vector<std::string> &inputs,
                                       const std::optional<std::string> &output,
                                       const std::optional<std::string> &directory,
                                       const std::string &extension) {
    // A directory that cannot be used is a problem of every output, so it is found once and copied
    // into each entry.
    std::string directoryProblem;
    if (directory) {
        std::error_code error;
        fs::create_directories(*directory, error);
        if (error)
            directoryProblem = "cannot create " + *directory + ": " + error.message();
        else if (!fs::is_directory(*directory))
            directoryProblem = *directory + " is not a directory";
    }

    std::map<std::string, std::string> inputIdentities;
    // An input named twice keeps its first spelling, which is the one the messages show.
    for (const std::string &input : inputs)
        inputIdentities.emplace(fileIdentity(input), input);

    std::vector<PlannedOutput> plan;
    std::map<std::string, std::string> outputsTaken; // output identity -> its input
    for (const std::string &input : inputs) {
        PlannedOutput planned;
        planned.input = planned.source = input;
        planned.problem = directoryProblem;
        if (output) {
            planned.output = *output;
        } else if (directory) {
            // Just the file name is kept, so a/x.wpg and b/x.wpg lead to the same output here and
            // the second is refused.
            planned.output =
                (fs::path(*directory) / fs::path(input).filename().replace_extension(extension))
                    .string();
        } else {
            planned.output = fs::path(input).replace_extension(extension).string();
        }
        const std::string id = fileIdentity(planned.output);
        if (planned.problem.empty()) {
            if (const auto same = inputIdentities.find(id);
                same != inputIdentities.end() && planned.output != "-")
                planned.problem =
                    "refusing to write " + planned.output + " over the input " + same->second;
            else if (const auto taken = outputsTaken.find(id); taken != outputsTaken.end())
                planned.problem = planned.output + " is already the output of " + taken->second;
            // Set only for a clash of names; a directory problem skips this block and leaves it
            // false.
            planned.collision = !planned.problem.empty();
        }
        // A refused output claims nothing, so its name stays open to a later input.
        if (planned.problem.empty()) outputsTaken.emplace(id, input);
        plan.push_back(std::move(planned));
    }
    return plan;
}

} // namespace wpgtool
