#pragma once
// The text store behind the scripts' print functions and the engine's script error reports.
// Lines are kept (the oldest dropped past a limit) and echoed to the standard output.
#include <string>
#include <vector>

#include "Core/Singleton.h"

class Console {
    VELTRA_SINGLETON(Console)
public:
    // Appends one line (a trailing line end is not needed).
    void AddLine(const std::string& text);
    // printf-style convenience.
    void AddLog(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::string Text() const;               // all lines joined with '\n'
    std::vector<std::string> Lines() const;
    void Clear();
    void SetEcho(bool echo) { echo_ = echo; }

    bool scrollToBottom = false;

private:
    Console();
    ~Console() = default;

    static constexpr size_t kMaxBytes = 1 << 20;
    std::string buffer_;                     // lines, each ending in '\n'
    std::vector<int> lineOffsets_;           // start of each line in buffer_
    bool echo_ = true;
};
