#include "Core/Log.h"

#include "Core/UserFolder.h"

Log::Log() {
    if (!Veltra::EnsureUserFolder()) return;
    std::string path = Veltra::GetUserFolder() + "/log.txt";
    stream_.open(path, std::ios::out | std::ios::trunc);
    if (stream_.is_open()) path_ = path;
}

void Log::WriteLine(std::string text) {
    if (!stream_.good()) return;
    stream_ << text << '\n';
    stream_.flush(); // a crash right after a report must not lose it
}
