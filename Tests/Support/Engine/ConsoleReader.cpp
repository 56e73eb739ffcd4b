/*
 * Passes the tests' console queries straight to the Console singleton and keeps no state itself.
 */
#include "Support/Engine/ConsoleReader.h"

#include "Core/Console.h"

namespace VeltraTest {
std::string ConsoleText() { return Console::GetInstance()->Text(); }
std::vector<std::string> ConsoleLines() { return Console::GetInstance()->Lines(); }
void ClearConsole() { Console::GetInstance()->Clear(); }
} // namespace VeltraTest
