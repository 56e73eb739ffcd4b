/*
 * Keeps console text as one string plus the start offset of each line, so a line is cut out by
 * position instead of by searching. Formatted output is rendered first and then takes the same
 * path as plain text. The string and the offsets must change together, because reading lines back
 * and trimming both rely on them agreeing.
 */
#include "Core/Console.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>

Console::Console() { buffer_.reserve(8); }

void Console::AddLine(const std::string& text) {
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    lineOffsets_.push_back(static_cast<int>(buffer_.size()));
    buffer_ += line;
    buffer_ += '\n';
    scrollToBottom = true;
    if (echo_) std::cout << line << std::endl;
    // Keep the store bounded: drop the oldest half once it grows past the limit.
    if (buffer_.size() > kMaxBytes && lineOffsets_.size() > 1) {
        // With 10 lines, the first 5 go; the old start of the sixth is then subtracted from the
        // offsets that remain, so it lands on 0.
        size_t keepFrom = lineOffsets_.size() / 2;
        int cut = lineOffsets_[keepFrom];
        buffer_.erase(0, static_cast<size_t>(cut));
        lineOffsets_.erase(lineOffsets_.begin(), lineOffsets_.begin() + static_cast<long>(keepFrom));
        for (int& o : lineOffsets_) o -= cut;
    }
}

void Console::AddLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up its own copy, since a va_list cannot be read twice.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    AddLine(text);
}

std::string Console::Text() const {
    std::string text = buffer_;
    if (!text.empty()) text.pop_back();
    return text;
}

std::vector<std::string> Console::Lines() const {
    std::vector<std::string> lines;
    for (size_t i = 0; i < lineOffsets_.size(); ++i) {
        size_t start = static_cast<size_t>(lineOffsets_[i]);
        size_t end = i + 1 < lineOffsets_.size() ? static_cast<size_t>(lineOffsets_[i + 1]) : buffer_.size();
        lines.push_back(buffer_.substr(start, end - start - 1));
    }
    return lines;
}

void Console::Clear() {
    buffer_.clear();
    lineOffsets_.clear();
}
