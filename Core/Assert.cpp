/*
 * Turns a failed check into a log entry and an exception. Each of the two failure functions
 * composes its report, passes it through WriteReport to the Log and then throws
 * std::runtime_error; the one with a comment throws the comment, the other its message. Neither
 * returns to the caller.
 */
#include "Core/Assert.h"

#include <sstream>
#include <stdexcept>

#include "Core/Log.h"

namespace Veltra {

std::string ComposeAssertReport(const std::string& message, const std::string& signature, int line,
                                const std::string& file) {
    std::ostringstream ss;
    ss << "Expression " << message << " crashed in function \"" << signature << "\" at line " << line
       << " in file named \"" << file << "\"" << '\n';
    return ss.str();
}

std::string ComposeAssertReport(const std::string& expression, const std::string& signature, int line,
                                const std::string& file, const std::string& comment) {
    std::ostringstream ss;
    ss << "Expression \"" << expression << "\" crashed in function \"" << signature << "\" at line " << line
       << " in file named \"" << file << "\"" << '\n'
       << "Comments: " << comment << '\n';
    return ss.str();
}

namespace {
// The report ends in its own line end, which WriteLine supplies.
void WriteReport(std::string report) {
    // Only one line end is cut, so a text that closes with two keeps the first.
    if (!report.empty() && report.back() == '\n') report.pop_back();
    Log::GetInstance()->WriteLine(std::move(report));
}
}

void AssertFailed(const std::string& message, const std::string& signature, int line, const std::string& file) {
    WriteReport(ComposeAssertReport(message, signature, line, file));
    // Thrown after the report is written, so the log keeps the details that the exception leaves
    // out: function, line and file.
    throw std::runtime_error(message);
}

void AssertFailedWithComment(const std::string& expression, const std::string& signature, int line,
                             const std::string& file, const std::string& comment) {
    WriteReport(ComposeAssertReport(expression, signature, line, file, comment));
    throw std::runtime_error(comment);
}

} // namespace Veltra
