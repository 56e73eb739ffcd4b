// The display and sound options: "options.dat" in the per-user folder, five text lines (the
// selected resolution's width and height, fullscreen 0/1, master volume, mute 0/1, gamma).
// The factory applies the file once, on its first update, and writes it when it is missing.
#include <sstream>

#include "Audio/SoundSystem.h"
#include "Core/Console.h"
#include "Core/SmallFile.h"
#include "Core/UserFolder.h"
#include "Graphics/RenderEngine.h"
#include "Scene/Factory.h"

namespace VeltraObject {

namespace {

void ReportOptionsProblem(const std::string& text) { Console::GetInstance()->AddLine(text); }

bool ReadLine(std::istream& in, std::string* line) {
    if (!std::getline(in, *line)) return false;
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
}

// Exactly the expected items on the line, else false.
template <class... T>
bool Parse(const std::string& line, T*... values) {
    std::istringstream in(line);
    std::string rest;
    return static_cast<bool>((in >> ... >> *values)) && !(in >> rest);
}

void ReportMalformed(int number, const std::string& line, const char* what) {
    ReportOptionsProblem("options.dat: line " + std::to_string(number) + " (\"" + line + "\") is not " + what +
                         "; that option keeps its current value.");
}

} // namespace

void Factory::LoadOptions() {
    const std::string path = RenderEngine::OptionsFilePath();
    RenderEngine* engine = RenderEngine::GetInstance();
    std::string bytes, why;
    switch (Veltra::ReadFileBounded(path, RenderEngine::kMaxOptionsFileBytes, &bytes, nullptr, &why)) {
    case Veltra::BoundedReadResult::Read:
        break;
    case Veltra::BoundedReadResult::Missing:
        SaveOptions(); // the first run
        return;
    case Veltra::BoundedReadResult::NotAFile:
        // Something else sits under that name: leave it alone.
        ReportOptionsProblem("\"" + path + "\" is not a file: the options stay as they are and are not saved.");
        return;
    case Veltra::BoundedReadResult::Failed:
        // There but unreadable: keep it for the player rather than overwrite it.
        ReportOptionsProblem("Cannot read \"" + path + "\" (" + why + "): the options stay as they are this run.");
        return;
    }
    std::istringstream in(bytes);

    // A value that does not parse keeps the option's current value instead of turning into 0
    // (which would silence the game or switch fullscreen off).
    std::string line;
    if (ReadLine(in, &line)) {
        long long width = 0, height = 0;
        if (Parse(line, &width, &height)) {
            for (int32_t i = 0; i < engine->GetNumberOfResolutions(); ++i) {
                const Resolution& r = engine->resolutions[static_cast<size_t>(i)];
                if (r.width == width && r.height == height) {
                    engine->SetResolution(i);
                    break;
                }
            }
        } else {
            ReportMalformed(1, line, "a width and a height");
        }
    }
    if (ReadLine(in, &line)) {
        bool on = false;
        if (Parse(line, &on)) engine->SetFullscreen(on);
        else ReportMalformed(2, line, "0 or 1");
    }
    SoundSystem* sound = SoundSystem::GetInstance();
    if (ReadLine(in, &line)) {
        float volume = 0.0f;
        if (Parse(line, &volume)) sound->SetMasterVolume(volume);
        else ReportMalformed(3, line, "a volume");
    }
    if (ReadLine(in, &line)) {
        bool mute = false;
        if (Parse(line, &mute)) sound->SetMute(mute);
        else ReportMalformed(4, line, "0 or 1");
    }
    if (ReadLine(in, &line)) {
        float gamma = 0.0f;
        if (Parse(line, &gamma)) engine->gamma = gamma; // the frame keeps it within 1 to 4
        else ReportMalformed(5, line, "a gamma value");
    }
    engine->optionsLoaded = true;
}

void Factory::SaveOptions() {
    const RenderEngine* engine = RenderEngine::GetInstance();
    const SoundSystem* sound = SoundSystem::GetInstance();
    const Resolution r = engine->GetResolution(engine->GetSelectedResolutionIndex());
    std::ostringstream text;
    text << static_cast<uint32_t>(r.width) << ' ' << static_cast<uint32_t>(r.height) << '\n'
         << (engine->fullscreen ? 1 : 0) << '\n'
         << sound->GetMasterVolume() << '\n'
         << (sound->GetMute() ? 1 : 0) << '\n'
         << engine->gamma << '\n';
    const std::string path = RenderEngine::OptionsFilePath();
    std::string error;
    if (!Veltra::EnsureUserFolder(&error)) {
        ReportOptionsProblem("Cannot write \"" + path + "\": its folder \"" + Veltra::GetUserFolder() +
                             "\" cannot be made (" + error + ").");
        return;
    }
    if (!Veltra::WriteFileAtomically(path, text.str(), &error))
        ReportOptionsProblem("Cannot write \"" + path + "\": " + error);
}

} // namespace VeltraObject
