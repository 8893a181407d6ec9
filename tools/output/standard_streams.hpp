// Standard input, output and error as the tool finds them. A descriptor of
// the three that a caller closed (as with 2>&-) would be the number the
// next file opened takes: an output file would then receive the notes or
// result lines meant for that stream. So each closed one is opened on
// /dev/null before anything else is opened, and remembered as closed:
// a result line or a stream written to it is lost, which is a failure.
#pragma once

#include <cstdio>
#include <string>

namespace wpgtool {

// Call first in main. False when /dev/null cannot be opened, and the tool
// cannot run safely.
bool reserveStandardStreams();

// Whether standard input, output or error (0, 1, 2) was closed at start.
bool standardStreamWasClosed(int descriptor);

// Writes a result line and its newline to `stream` (stdout or stderr) and
// flushes it; false when the stream was closed at start or the write
// failed, which is then remembered for resultsLost().
bool writeResultLine(std::FILE *stream, const std::string &line);

// Why result lines were lost, for the run's last error; empty when none was.
std::string resultsLost();

} // namespace wpgtool
