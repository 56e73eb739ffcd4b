#pragma once
// assimp's FBX writer stamps the time of writing into each file; the asset makers fix it so that
// their output is the same on every run.
#include <string>

// Replaces the values of the "CreationTimeStamp" block of the FBX file at `path` by
// 2000-01-01 00:00:00.000. False when the file cannot be read or written.
bool FixTimeStamp(const std::string& path);
