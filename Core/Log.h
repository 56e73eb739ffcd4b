#pragma once
// The engine log: assertion reports and other engine diagnostics, one text per line.
// The stream is the file "log.txt" in the per-user folder, started afresh by each run; when
// it cannot be opened the log stays unattached and records nothing.
#include <fstream>
#include <string>

#include "Core/Singleton.h"

class Log {
    VELTRA_SINGLETON(Log)
public:
    // Writes `text` and a line end when the stream is in a good state.
    void WriteLine(std::string text);
    // The file the log writes to; empty when unattached.
    const std::string& Path() const { return path_; }

private:
    Log();
    ~Log() = default;

    std::ofstream stream_;
    std::string path_;
};
