#include "batch/picture_plan.hpp"
#include "batch/memory_budget.hpp"
#include "output/shown_text.hpp"

#include "batch/source_pictures.hpp"

#include <filesystem>
#include <map>

namespace wpgtool {

namespace fs = std::filesystem;

std::string numberedOutput(const std::string &output, int number) {
    const fs::path path(output);
    fs::path name = path.stem();
    // Appended in two steps: "-" + to_string() trips a false -Wrestrict of
    // GCC 12 at -O3 in the string's inlined insert.
    name += "-";
    name += std::to_string(number);
    name += path.extension();
    return (path.parent_path() / name).string();
}

namespace {

void listPictures(PlannedOutput &planned, const PicturePlanOptions &options) {
    std::shared_ptr<SourcePictures> listed;
    try {
        listed = std::make_shared<SourcePictures>(listSourcePictures(planned.source));
    } catch (const std::exception &error) {
        planned.listingProblem = error.what();
        return;
    }
    // The listing is held for the whole run: it must leave room in the
    // budget for a conversion's fixed part beside it (the least budget
    // leaves a listing of a few thousand pictures that room).
    constexpr uint64_t kConversionBeside = uint64_t{2} << 20;
    if (const uint64_t bytes = listingBytes(*listed); bytes + kConversionBeside > memoryBudget()) {
        planned.listingProblem = "the listing of its " + picturesText(listed->pictures.size()) +
                                 " needs " + memoryText(bytes) +
                                 ", more than --max-memory allows (" + memoryText(memoryBudget()) +
                                 ") beside a conversion";
        return;
    }
    planned.pictures = listed;
    if (options.chosen || !(options.every || listed->document)) return;
    for (const SourcePicture &picture : listed->pictures) {
        // Vector graphics are noted, not converted; a drawing is rendered; a
        // broken stream (one a cut file ends inside) is not planned: the
        // listing's failures name it, once, with its reason.
        if (!picture.bitmap && !picture.drawing && !(options.vectorsToo && picture.vectorOnly))
            continue;
        planned.pictureOutputs.push_back(
            {picture.number, numberedOutput(planned.output, picture.number), {}});
    }
    if (options.oneOutput && planned.pictureOutputs.size() > 1)
        planned.problem = "it holds " + picturesText(listed->pictures.size()) +
                          " and -o names one output: use -d DIR" +
                          (options.canChoose ? ", or --picture N" : "");
    else if (options.oneOutput && planned.pictureOutputs.size() == 1)
        planned.pictureOutputs.front().output = planned.output;
}

} // namespace

void planPictureOutputs(std::vector<PlannedOutput> &plan, const PicturePlanOptions &options) {
    std::map<std::string, std::string> inputs; // identity -> input
    for (PlannedOutput &planned : plan) {
        inputs.emplace(fileIdentity(planned.input), planned.input);
        listPictures(planned, options);
    }
    // Every output claimed in the order of the inputs, once the names of
    // the pictures are known: an earlier claim wins.
    std::map<std::string, std::string> taken; // identity -> what it is the output of
    auto claim = [&](const std::string &output, const std::string &owner) -> std::string {
        if (output == "-") return {};
        const std::string id = outputIdentity(output);
        if (const auto input = inputs.find(id); input != inputs.end())
            return "refusing to write " + shownName(output) + " over the input " +
                   shownName(input->second);
        if (const auto other = taken.find(id); other != taken.end())
            return shownName(output) + " is already the output of " + other->second;
        taken.emplace(id, owner);
        return {};
    };
    for (PlannedOutput &planned : plan) {
        if (planned.collision) {
            planned.problem.clear();
            planned.collision = false;
        }
        if (!planned.problem.empty()) continue;
        if (planned.pictureOutputs.empty()) {
            planned.problem = claim(planned.output, shownName(planned.input));
            planned.collision = !planned.problem.empty();
            continue;
        }
        for (PictureOutput &picture : planned.pictureOutputs)
            picture.problem = claim(picture.output, shownName(planned.input) + " (picture " +
                                                        std::to_string(picture.number) + ")");
    }
}

} // namespace wpgtool
