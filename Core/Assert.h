#pragma once
// Assertion reports: the text goes to the engine Log, then std::runtime_error is thrown.
// Callers pass the report's texts literally (the function signature, line and file name the
// report names), so every report reads the same on every build.
#include <string>

namespace Veltra {

// Report without a comment: `message` carries its own double quotes; the exception carries it.
std::string ComposeAssertReport(const std::string& message, const std::string& signature, int line,
                                const std::string& file);
[[noreturn]] void AssertFailed(const std::string& message, const std::string& signature, int line,
                               const std::string& file);

// Report with a comment: `expression` is bare code text; the exception carries `comment`.
std::string ComposeAssertReport(const std::string& expression, const std::string& signature, int line,
                                const std::string& file, const std::string& comment);
[[noreturn]] void AssertFailedWithComment(const std::string& expression, const std::string& signature, int line,
                                          const std::string& file, const std::string& comment);

} // namespace Veltra
