// Program entry of the game.
#include <cstdio>
#include <exception>
#include <iostream>

#include "Core/Console.h"
#include "Core/EngineHooks.h"
#include "Core/FrameTimer.h"
#include "Core/Log.h"

int main() {
    Veltra::InstallEngineHooks();
    try {
        // Eager services, in start-up order.
        Log::GetInstance();
        FrameTimer::GetInstance();
        Console::GetInstance();
        std::cout << "Kelpmoor started" << std::endl;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    return 0;
}
