// The asset folder walk: the bytes describe an asset folder tree and its changes between walks,
// one operation a line:
//   +a/b/c.png   a file (its folders made as needed)      +a/b/   a folder
//   @a/link>..   a folder link (the target stays inside "Assets/")
//   -a/b         removes a file or a folder tree           =       walks the folder again
// The folder is walked first after the whole description's "+" and "@" lines up to the first
// "="; every later "=" walks again after the lines before it. After each walk the registries
// must hold exactly the registered files that are there, linked to their parents, and the current
// folder must still be one of them.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "Core/AssetManager.h"
#include "FuzzSupport.h"
#include "Scripting/ScriptManager.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxOperations = 48;
constexpr size_t kMaxDepth = 6;
constexpr size_t kMaxWalks = 4;

// Splits a relative path into its parts; false for anything that is not a plain relative path.
bool Parts(const std::string& path, std::vector<std::string>* parts) {
    parts->clear();
    if (path.empty() || path.front() == '/') return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(start, slash - start);
        if (part.empty()) {
            if (slash == path.size()) break; // a trailing '/'
            return false;
        }
        if (part == "." || part == ".." || part.size() > 64 || part.find('\0') != std::string::npos) return false;
        parts->push_back(part);
        start = slash + 1;
    }
    return !parts->empty() && parts->size() <= kMaxDepth;
}

// A link target relative to the link's folder that stays inside the asset folder.
bool TargetInside(size_t linkDepth, const std::string& target) {
    if (target.empty() || target.front() == '/' || target.find('\0') != std::string::npos) return false;
    long depth = static_cast<long>(linkDepth);
    size_t start = 0;
    while (start < target.size()) {
        size_t slash = target.find('/', start);
        if (slash == std::string::npos) slash = target.size();
        const std::string part = target.substr(start, slash - start);
        if (part == "..") --depth;
        else if (!part.empty() && part != ".") ++depth;
        if (depth < 0) return false;
        start = slash + 1;
    }
    return true;
}

void Apply(const std::string& line) {
    std::vector<std::string> parts;
    std::error_code ec;
    if (line[0] == '+') {
        const std::string path = line.substr(1);
        if (!Parts(path, &parts)) return;
        const fs::path full = fs::path("Assets") / path;
        if (path.back() == '/') {
            fs::create_directories(full, ec);
        } else {
            fs::create_directories(full.parent_path(), ec);
            if (!ec) std::ofstream{full}; // not over a folder of that name: the stream just fails
        }
    } else if (line[0] == '@') {
        const size_t arrow = line.find('>');
        if (arrow == std::string::npos) return;
        const std::string path = line.substr(1, arrow - 1);
        const std::string target = line.substr(arrow + 1);
        if (!Parts(path, &parts) || !TargetInside(parts.size() - 1, target)) return;
        const fs::path full = fs::path("Assets") / path;
        fs::create_directories(full.parent_path(), ec);
        fs::create_directory_symlink(target, full, ec);
    } else if (line[0] == '-') {
        if (!Parts(line.substr(1), &parts)) return;
        fs::remove_all(fs::path("Assets") / line.substr(1), ec);
    }
}

bool Reaches(const AssetRegistry& registry, const AssetRegistry* wanted) {
    if (&registry == wanted) return true;
    for (const auto& [name, sub] : registry.folders)
        if (Reaches(sub, wanted)) return true;
    return false;
}

void CheckFolder(const AssetManager& manager, const AssetRegistry& registry, const std::string& folder) {
    std::error_code ec;
    for (const auto& [fileName, entry] : registry.files) {
        if (!manager.IsRegistered(entry.extension) || entry.FileName() != fileName) std::abort();
        if (entry.path != manager.root + folder + "/" + fileName) std::abort();
        if (!fs::exists(fs::symlink_status(entry.path, ec))) std::abort(); // a vanished file was kept
    }
    for (const auto& [name, sub] : registry.folders) {
        if (sub.parent != &registry || sub.name != name) std::abort();
        CheckFolder(manager, sub, folder + "/" + name);
    }
}

// The deepest folder registry, to stand as the editor's current folder.
AssetRegistry* Deepest(AssetRegistry& registry) {
    for (auto& [name, sub] : registry.folders) return Deepest(sub);
    return &registry;
}

void Walk(AssetManager& manager) {
    manager.LoadDirectory("", manager.rootRegistry);
    CheckFolder(manager, manager.rootRegistry, "");
    if (!Reaches(manager.rootRegistry, manager.currentFolder)) std::abort();
    manager.currentFolder = Deepest(manager.rootRegistry);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeltraFuzz::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> lines;
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start < text.size() && lines.size() < kMaxOperations) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }

    VeltraFuzz::Remove("Assets");
    VeltraFuzz::WriteFile("Assets/extensionconfig.xml",
                          "<Extensions><Extension name=\"png\"/><Extension name=\"wav\"/><Extension name=\"lua\"/>"
                          "<Extension name=\"xml\"/><Extension name=\"material\"/>"
                          "</Extensions>");
    AssetManager::DestroyInstance();
    AssetManager* manager = AssetManager::GetInstance();

    size_t walks = 0;
    for (const std::string& line : lines) {
        if (line == "=") {
            if (++walks > kMaxWalks) break;
            Walk(*manager);
        } else {
            Apply(line);
        }
    }
    if (walks <= kMaxWalks) Walk(*manager);

    ScriptManager::GetInstance()->GetScriptPaths().clear();
    AssetManager::DestroyInstance();
    VeltraFuzz::QuietConsole();
    return 0;
}
