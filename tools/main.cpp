// wpgtool: describe WPG files and convert them to PNG and back.
#include "commands/commands.hpp"
#include "output/signals.hpp"
#include "output/standard_streams.hpp"

#include <cstdio>
#include <cstring>
#include <exception>

#ifndef WPG_VERSION
#error "WPG_VERSION is the project's version"
#endif

namespace {

// Goes to standard output when asked for, and to standard error when no command was given.
constexpr const char *kHelp = R"(usage: wpgtool COMMAND [options] FILE...

Describes WordPerfect Graphics (WPG) version 1 raster files and converts them
to PNG and back, through the WPG filter library.

commands:
  info FILE...                      describe WPG files and the pictures of
                                    WordPerfect documents (--json for JSON)
  decode IN.wpg... [-o OUT | -d DIR]  convert WPG files (and documents'
                                    pictures) to PNG (--all, --picture N)
  encode IN.png... [-o OUT | -d DIR]  convert PNG files to WPG
                                    (--bpp 1|4|8, --quantize, --dither)
  extract FILE... [-d DIR]          each picture of a WPG file or a
                                    WordPerfect document as a WPG file
  help COMMAND                      a command's options, as COMMAND --help

A FILE of - is standard input, and -o - standard output.
Run 'wpgtool COMMAND --help' for a command's options.

  --version   the version of wpgtool and the filter library it uses
  -h, --help  this text

Exit status: 0 when every file succeeded, 1 when any failed, 2 for a usage
error.
)";

// A filter that cannot be opened is part of the answer, not a failure: the status is 0 either way.
int printVersion() {
    std::printf("wpgtool %s\n", WPG_VERSION);
    try {
        const wpghost::Filter filter = wpghost::Filter::open();
        std::printf("filter: %s\n", filter.path().c_str());
    } catch (const std::exception &error) {
        std::printf("filter: not found (%s)\n", error.what());
    }
    return 0;
}

} // namespace

namespace {

// Declared here so that main() can call it; the definition below is in the same unnamed namespace.
int runCommand(std::vector<std::string> words);

} // namespace

int main(int argc, char **argv) {
    // Before anything else is opened: no file may take a standard stream's
    // number.
    if (!wpgtool::reserveStandardStreams()) return 1;
    // Needs its own handler, because runCommand() catches only what is thrown inside it and an
    // exception leaving main() would end the process without this message.
    try {
        wpgtool::handleTerminatingSignals();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "wpgtool: %s\n", error.what());
        return 1;
    }
    // Skips the program's name. With argc 0 both ends are argv, so the list is empty rather than
    // starting past its end.
    const int status = runCommand({argv + (argc > 0 ? 1 : 0), argv + argc});
    // Asked only after the command has finished. Lost results turn a status of 0 into 1, while a 1
    // or 2 from the command is kept.
    const std::string lost = wpgtool::resultsLost();
    if (lost.empty()) return status;
    std::fprintf(stderr, "wpgtool: %s\n", lost.c_str());
    return status == 0 ? 1 : status;
}

namespace {

// Takes its own copy of the words, since it removes the command's name and passes on the rest.
// Exceptions derived from std::exception end here as a message and a status.
int runCommand(std::vector<std::string> words) {
    if (words.empty()) {
        std::fputs("wpgtool: no command given\n\n", stderr);
        std::fputs(kHelp, stderr);
        return 2;
    }
    // A copy, not a reference, because erase() moves the next word into the front. It is declared
    // outside the try block so that the usage hint below can still name the command.
    const std::string command = words.front();
    words.erase(words.begin());
    try {
        if (command == "info") return wpgtool::runInfo(words);
        if (command == "decode") return wpgtool::runDecode(words);
        if (command == "encode") return wpgtool::runEncode(words);
        if (command == "extract") return wpgtool::runExtract(words);
        // A bare "help" skips this block and gets the general text below.
        if (command == "help" && !words.empty()) {
            // "wpgtool help decode" is "wpgtool decode --help".
            const std::string topic = words.front();
            if (topic == "info") return wpgtool::runInfo({"--help"});
            if (topic == "decode") return wpgtool::runDecode({"--help"});
            if (topic == "encode") return wpgtool::runEncode({"--help"});
            if (topic == "extract") return wpgtool::runExtract({"--help"});
            throw wpgtool::UsageError("no help for '" + topic + "': the commands are info, " +
                                      "decode, encode and extract");
        }
        // Words after --help or -h are ignored.
        if (command == "--help" || command == "-h" || command == "help") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (command == "--version") return printVersion();
        throw wpgtool::UsageError("unknown command '" + command + "'");
    } catch (const wpgtool::UsageError &error) {
        std::fprintf(stderr, "wpgtool: %s\n", error.what());
        // The inserted word brings its own space: a bad option to decode gives "wpgtool decode
        // --help", while an unknown command or help topic gives "wpgtool --help".
        std::fprintf(stderr, "Run 'wpgtool %s--help' for usage.\n",
                     command == "info" || command == "decode" || command == "encode" ||
                             command == "extract"
                         ? (command + " ").c_str()
                         : "");
        return 2;
    } catch (const std::exception &error) {
        // Anything but a usage error gets status 1 and no hint, as other options would not be the
        // cure.
        std::fprintf(stderr, "wpgtool: %s\n", error.what());
        return 1;
    }
}

} // namespace
