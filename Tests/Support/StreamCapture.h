#pragma once
// Captures what the process writes to its standard output and error streams (C and C++ alike).
#include <string>

namespace VeltraTest {

class StreamCapture {
public:
    StreamCapture();            // starts capturing both streams
    ~StreamCapture();           // stops, if still capturing
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    void Stop();                // restores the streams; the texts stay readable
    std::string Stdout();       // stops first when still capturing
    std::string Stderr();

private:
    int savedOut_ = -1, savedErr_ = -1;
    std::string outPath_, errPath_;
    std::string out_, err_;
    bool active_ = false;
};

} // namespace VeltraTest
