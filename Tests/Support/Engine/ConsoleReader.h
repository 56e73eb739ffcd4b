#pragma once
// What went to the engine Console, for assertions in tests.
#include <string>
#include <vector>

namespace VeltraTest {
std::string ConsoleText();                // everything, lines joined with '\n'
std::vector<std::string> ConsoleLines();
void ClearConsole();
} // namespace VeltraTest
