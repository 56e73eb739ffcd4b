/*
 * Keeps a registry tree in step with the asset folders on disk. LoadDirectory lists a folder and
 * compares the listing with what the registry already holds: it loads new files, records changed
 * ones, calls itself for subfolders and finally unloads what has gone. The loading itself is done
 * by owners, pairs of load and unload functions filed under a file extension. An extension has to
 * be listed in the configuration and have an owner before its files are loaded, so the constructor
 * sets up both before the first walk.
 */
#include "Core/AssetManager.h"

#include <tinyxml2.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "Audio/AudioClipCache.h"
#include "Core/Log.h"
#include "Graphics/Material.h"
#include "Graphics/MeshCache.h"
#include "Graphics/Text.h"
#include "Graphics/Texture.h"
#include "Scripting/ScriptManager.h"

namespace fs = std::filesystem;

namespace {

char FoldUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char FoldLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A file whose time cannot be read keeps the time fields it came with. std::tm counts months from
// 0 and years from 1900, so tm_mon 0 is stored as 1 and tm_year 100 as 2000.
void SetLocalTime(FileEntry& entry, const fs::path& path) {
    std::error_code ec;
    const fs::file_time_type written = fs::last_write_time(path, ec);
    if (ec) return;
    const auto system = std::chrono::file_clock::to_sys(written);
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return;
    entry.day = static_cast<uint16_t>(local.tm_mday);
    entry.month = static_cast<uint16_t>(local.tm_mon + 1);
    entry.year = static_cast<uint16_t>(local.tm_year + 1900);
    entry.second = static_cast<uint16_t>(local.tm_sec);
    entry.minute = static_cast<uint16_t>(local.tm_min);
    entry.hour = static_cast<uint16_t>(local.tm_hour);
}

// Releases its slot of the walk stack when the walk of one folder ends.
struct WalkScope {
    std::vector<std::string>& stack;
    bool pushed;
    // Runs on an exception from a loader as well, so walking_ never keeps a folder whose walk has
    // ended.
    ~WalkScope() {
        if (pushed) stack.pop_back();
    }
};

} // namespace

// ---- FileEntry ----

std::string FileEntry::FileName() const {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The time takes part in the comparison, which is how LoadDirectory notices a file rewritten under
// the same name.
bool FileEntry::operator==(const FileEntry& other) const {
    return path == other.path && name == other.name && extension == other.extension && day == other.day &&
           month == other.month && year == other.year && second == other.second && minute == other.minute &&
           hour == other.hour;
}

// ---- AssetFileTable ----

FileEntry* AssetFileTable::Find(const std::string& fileName) {
    // The index maps a name to an iterator into items_, so items_ must be a container whose
    // iterators survive insertion and removal of other entries.
    auto it = index_.find(fileName);
    return it == index_.end() ? nullptr : &it->second->second;
}

const FileEntry* AssetFileTable::Find(const std::string& fileName) const {
    auto it = index_.find(fileName);
    return it == index_.end() ? nullptr : &it->second->second;
}

void AssetFileTable::Store(const std::string& fileName, const FileEntry& entry) {
    if (FileEntry* stored = Find(fileName)) {
        *stored = entry;
        return;
    }
    items_.emplace_back(fileName, entry);
    index_.emplace(fileName, std::prev(items_.end()));
}

bool AssetFileTable::Erase(const std::string& fileName) {
    auto it = index_.find(fileName);
    if (it == index_.end()) return false;
    // The item goes first, because the iterator needed to find it is held by the index entry.
    items_.erase(it->second);
    index_.erase(it);
    return true;
}

// ---- AssetManager ----

bool AssetNameLess(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Compared in upper case, '_' (0x5F) sorts after 'Z' (0x5A), so "rocky" comes before
        // "rock_a"; lower-case folding would swap them. The unsigned cast puts bytes above 127
        // after ASCII.
        const unsigned char ca = static_cast<unsigned char>(FoldUpper(a[i]));
        const unsigned char cb = static_cast<unsigned char>(FoldUpper(b[i]));
        if (ca != cb) return ca < cb;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b; // names equal but for case: keep a fixed order
}

AssetManager::AssetManager() {
    ReadExtensionConfig();
    // Level and material documents are read by their own code; the walk only accepts them.
    owners_["xml"] = AssetOwner{[](FileEntry&) { return true; }, {}};
    // Owners get the manager as an argument: it is still under construction here, so they must not
    // ask for its singleton.
    RegisterAssetOwners(*this);
}

void AssetManager::ReadExtensionConfig() {
    const std::string file = root + "extensionconfig.xml";
    tinyxml2::XMLDocument document;
    // Without the file no extension is registered, and LoadDirectory then walks folders but loads
    // nothing.
    if (document.LoadFile(file.c_str()) != tinyxml2::XML_SUCCESS) {
        Log::GetInstance()->WriteLine("No asset extensions registered: cannot read " + file + " (" +
                                      document.ErrorStr() + ")");
        return;
    }
    // The root element, after any declaration or comment.
    const tinyxml2::XMLElement* list = document.RootElement();
    if (!list) return;
    for (const tinyxml2::XMLElement* e = list->FirstChildElement("Extension"); e;
         e = e->NextSiblingElement("Extension")) {
        // ListDirectory lower-cases extensions and IsRegistered compares exactly, so a name
        // written as "PNG" here would match no file. Elements without a name are passed over.
        if (const char* name = e->Attribute("name")) registeredExtensions_.emplace_back(name);
    }
}

void AssetManager::RegisterOwner(const std::string& extension, const AssetOwner& owner) {
    owners_[extension] = owner;
}

void AssetManager::RegisterOwner(std::initializer_list<const char*> extensions, const AssetOwner& owner) {
    for (const char* extension : extensions) RegisterOwner(extension, owner);
}

bool AssetManager::HasOwner(const std::string& extension) const { return owners_.count(extension) != 0; }

bool AssetManager::IsRegistered(const std::string& extension) const {
    return std::find(registeredExtensions_.begin(), registeredExtensions_.end(), extension) !=
           registeredExtensions_.end();
}

std::vector<FileEntry> AssetManager::ListDirectory(const std::string& folder) const {
    const std::string base = root + folder;
    std::vector<std::string> names;
    std::error_code ec;
    // With an error code instead of exceptions, a folder that is missing or unreadable gives an
    // empty list.
    fs::directory_iterator it(base, ec), end;
    for (; !ec && it != end; it.increment(ec)) names.push_back(it->path().filename().string());
    // directory_iterator gives no fixed order; sorting makes assets load in the same order on each
    // run.
    std::sort(names.begin(), names.end(), AssetNameLess);

    std::vector<FileEntry> entries;
    entries.reserve(names.size());
    for (const std::string& fileName : names) {
        FileEntry entry;
        entry.path = base + "/" + fileName;
        // The last dot splits the name: "rock.diffuse.PNG" gives "rock.diffuse" and "png". A name
        // without a dot gets no extension, which LoadDirectory takes as the mark of a folder.
        const size_t dot = fileName.rfind('.');
        if (dot == std::string::npos) {
            entry.name = fileName;
        } else {
            entry.name = fileName.substr(0, dot);
            entry.extension = fileName.substr(dot + 1);
            std::transform(entry.extension.begin(), entry.extension.end(), entry.extension.begin(), FoldLower);
        }
        SetLocalTime(entry, entry.path);
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool AssetManager::LoadAsset(const FileEntry& entry) {
    // The configuration lies in the scanned root and is itself xml, so it would otherwise be filed
    // as an asset.
    if (entry.name == "extensionconfig" || entry.name == "extensionconfig.xml") return false;
    auto owner = owners_.find(entry.extension);
    if (owner == owners_.end() || !owner->second.load) return false;
    FileEntry copy = entry;
    return owner->second.load(copy);
}

void AssetManager::UnloadAsset(const FileEntry& entry) {
    auto owner = owners_.find(entry.extension);
    if (owner == owners_.end() || !owner->second.unload) return;
    FileEntry copy = entry;
    owner->second.unload(copy);
}

void AssetManager::LoadDirectory(const std::string& folder, AssetRegistry& registry) {
    // A folder link back to a folder being walked would recurse without end.
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(fs::path(root + folder), ec);
    const std::string key = ec ? std::string() : real.string();
    // walking_ holds only the chain of folders from the start of the walk down to this one, so a
    // folder linked from two places is still walked twice, and only a loop is stopped.
    if (!key.empty() && std::find(walking_.begin(), walking_.end(), key) != walking_.end()) return;
    if (!key.empty()) walking_.push_back(key);
    WalkScope scope{walking_, !key.empty()};

    const std::vector<FileEntry> entries = ListDirectory(folder);
    std::unordered_set<std::string> listedFiles;
    std::unordered_set<std::string> listedFolders;
    for (const FileEntry& entry : entries) {
        if (IsRegistered(entry.extension)) {
            const std::string fileName = entry.FileName();
            listedFiles.insert(fileName);
            FileEntry* stored = registry.files.Find(fileName);
            if (!stored) {
                // Stored only on success, so a file that fails to load, or has no owner, is tried
                // again on the next walk.
                if (LoadAsset(entry)) registry.files.Store(fileName, entry);
            } else if (*stored != entry) {
                *stored = entry; // changed on disk: recorded, not reloaded
            }
        } else if (!entry.name.empty() && entry.extension.empty()) {
            listedFolders.insert(entry.name);
            // Creates the sub-registry on the first walk and finds it again later, so its known
            // files are not reloaded.
            AssetRegistry& sub = registry.folders[entry.name];
            LoadDirectory(folder + "/" + entry.name, sub);
            sub.parent = &registry;
            sub.name = entry.name;
        }
    }

    // Whatever is stored but no longer listed has gone.
    std::vector<std::string> vanished;
    // Names are collected first because erasing from the table would invalidate this loop's
    // iterator.
    for (const auto& [fileName, stored] : registry.files)
        if (!listedFiles.count(fileName)) vanished.push_back(fileName);
    for (const std::string& fileName : vanished) {
        const FileEntry gone = *registry.files.Find(fileName);
        UnloadAsset(gone);
        registry.files.Erase(fileName);
    }
    for (auto it = registry.folders.begin(); it != registry.folders.end();) {
        if (listedFolders.count(it->first)) {
            ++it;
            continue;
        }
        // Has to run before the erase, while the files can still be listed for unloading and
        // currentFolder can still be compared.
        ForgetFolder(it->second, registry);
        it = registry.folders.erase(it);
    }
}

// Unloads everything under a vanished folder; the current folder moves out of it.
void AssetManager::ForgetFolder(AssetRegistry& folder, AssetRegistry& keepCurrentIn) {
    // The same target is passed down at each level, so a current folder deep inside the vanished
    // tree also moves to the surviving parent.
    if (currentFolder == &folder) currentFolder = &keepCurrentIn;
    for (auto& [name, sub] : folder.folders) ForgetFolder(sub, keepCurrentIn);
    for (const auto& [fileName, stored] : folder.files) UnloadAsset(stored);
}

// ---- Owners ----

void RegisterAssetOwners(AssetManager& manager) {
    // Each cache that owns asset files registers here, e.g. the texture cache for
    // "jpg", "png", "tga" and "dds".
    VeltraAudio::RegisterAudioClipOwner(manager); // "mp3", "ogg", "wav"
    // Textures load, or reload in place when already cached.
    manager.RegisterOwner({"jpg", "png", "tga", "dds"}, AssetOwner{
        [](FileEntry& entry) { return TextureCache::GetInstance()->Reload(entry.path) != nullptr; },
        [](FileEntry& entry) { TextureCache::GetInstance()->Remove(entry.path); }});
    // A null pointer from the cache counts as a failed load and keeps the file out of the
    // registry.
    manager.RegisterOwner("material", AssetOwner{
        [](FileEntry& entry) { return MaterialCache::GetInstance()->LoadMaterial(entry.path) != nullptr; },
        [](FileEntry& entry) { MaterialCache::GetInstance()->Remove(entry.path); }});
    // Models are imported and uploaded once; one that fails to import is still filed, empty.
    manager.RegisterOwner({"fbx", "obj", "md5mesh"}, AssetOwner{
        [](FileEntry& entry) { return MeshCache::GetInstance()->GetMesh(entry.path) != nullptr; },
        [](FileEntry& entry) { MeshCache::GetInstance()->Remove(entry.path); }});
    // Fonts stay cached for the life of the program: removal leaves the atlas in place. A font file
    // that fails to read is filed empty (a console line says why).
    manager.RegisterOwner("fnt", AssetOwner{
        [](FileEntry& entry) { return FontCache::GetInstance()->LoadTextAtlas(entry.path) != nullptr; },
        [](FileEntry&) {}});
    // TrueType files register an empty atlas of size 24; nothing is rasterised.
    manager.RegisterOwner("ttf", AssetOwner{
        [](FileEntry& entry) { return FontCache::GetInstance()->GetTextAtlas(entry.path, 24) != nullptr; },
        [](FileEntry&) {}});
    // ".lua": the script manager lists the path; scripts load when an entity asks for them.
    manager.RegisterOwner("lua", AssetOwner{
        [](FileEntry& entry) { ScriptManager::GetInstance()->AddScriptPath(entry.path); return true; },
        [](FileEntry& entry) { ScriptManager::GetInstance()->ReloadScript(entry.path); }});
}
