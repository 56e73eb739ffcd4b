/*
 * Points file descriptors 1 and 2 at two temporary files, so output is caught below both C stdio
 * and C++ streams. Stop puts the saved descriptors back and then loads the files; Stdout and
 * Stderr go through it, so asking for either text ends the capture of both.
 */
#include "Support/StreamCapture.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace VeltraTest {
namespace {
std::string MakeTemp(const char* tag) {
    std::string path = (std::filesystem::temp_directory_path() / (std::string("veltra-") + tag + "-XXXXXX")).string();
    int fd = mkstemp(path.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    close(fd);
    return path;
}
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
int Redirect(int fd, const std::string& path) {
    int saved = dup(fd);
    // MakeTemp has already created the file, so no O_CREAT is needed.
    int file = open(path.c_str(), O_WRONLY | O_TRUNC);
    dup2(file, fd);
    close(file);
    return saved;
}
}

StreamCapture::StreamCapture() {
    // Text still buffered from before the capture must reach the real streams, or it would turn up
    // in the captured files.
    std::cout.flush();
    std::cerr.flush();
    fflush(stdout);
    fflush(stderr);
    outPath_ = MakeTemp("out");
    errPath_ = MakeTemp("err");
    savedOut_ = Redirect(1, outPath_);
    savedErr_ = Redirect(2, errPath_);
    active_ = true;
}

StreamCapture::~StreamCapture() {
    Stop();
    std::remove(outPath_.c_str());
    std::remove(errPath_.c_str());
}

void StreamCapture::Stop() {
    if (!active_) return;
    // Flushed while the descriptors still point at the files; after dup2 the rest would go to the
    // real streams.
    std::cout.flush();
    std::cerr.flush();
    fflush(stdout);
    fflush(stderr);
    dup2(savedOut_, 1);
    dup2(savedErr_, 2);
    close(savedOut_);
    close(savedErr_);
    active_ = false;
    out_ = Slurp(outPath_);
    err_ = Slurp(errPath_);
}

std::string StreamCapture::Stdout() { Stop(); return out_; }
std::string StreamCapture::Stderr() { Stop(); return err_; }

} // namespace VeltraTest
