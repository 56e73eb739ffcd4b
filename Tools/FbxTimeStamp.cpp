/*
 * Reads the whole file into memory, rewrites the lines between the CreationTimeStamp line and its
 * closing brace, and writes the result back over the same path.
 */
#include "FbxTimeStamp.h"

#include <fstream>
#include <sstream>

bool FixTimeStamp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) return false;
    // Closed before the same path is opened again for truncation.
    in.close();
    std::istringstream lines(text.str());
    std::string out, line;
    bool inStamp = false;
    while (std::getline(lines, line)) {
        if (line.find("CreationTimeStamp:") != std::string::npos) inStamp = true;
        if (inStamp) {
            const size_t colon = line.find(':');
            const std::string key = colon == std::string::npos ? "" : line.substr(0, colon);
            const bool year = key.find("Year") != std::string::npos;
            const bool one = key.find("Month") != std::string::npos || key.find("Day") != std::string::npos;
            // "Millisecond" needs its own test, since its lower-case "second" does not match
            // "Second".
            const bool zero = key.find("Hour") != std::string::npos || key.find("Minute") != std::string::npos ||
                              key.find("Second") != std::string::npos || key.find("Millisecond") != std::string::npos;
            // The key keeps its indentation, and lines with other keys, such as a version, pass
            // unchanged.
            if (year || one || zero) line = key + ": " + (year ? "2000" : one ? "1" : "0");
            if (line.find('}') != std::string::npos) inStamp = false;
        }
        // getline drops the newline, so it is put back; the last line gains one if it had none.
        out += line + "\n";
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << out;
    return static_cast<bool>(file);
}
