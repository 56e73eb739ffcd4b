#pragma once
// Keeps the resource caches in step with the asset folder "Assets/": walks the folder tree,
// hands each file whose extension is registered to the owner of that extension, remembers
// what it handed over, and on a later walk loads new files and releases vanished ones.
//
// The registered extensions come from "Assets/extensionconfig.xml", read once when the
// manager is made:
//   <Extensions> <Extension name="png"/> <Extension name="lua"/> ... </Extensions>
// (root element name not examined; names are lower case without the dot, compared exactly).
//
// Owners: one dispatch table from extension to {load, unload}. A cache joins it with
// RegisterOwner from its own registration function, which RegisterAssetOwners() calls; the
// manager calls RegisterAssetOwners() once when it is made, before any walk. A registered
// extension without an owner is listed by the walk but not loaded. "xml" is always owned:
// accepted (stored) without being loaded anywhere.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/Singleton.h"

// One item found by a folder listing.
struct FileEntry {
    std::string path;       // root + folder + "/" + file name, e.g. "Assets//Textures/rock.png"
    std::string name;       // file name without its last extension
    std::string extension;  // after the last '.', ASCII lower case; empty without a '.'
    // Last write time as local time.
    uint16_t day = 0;
    uint16_t month = 0;
    uint16_t year = 0;
    uint16_t second = 0;
    uint16_t minute = 0;
    uint16_t hour = 0;

    // The file name as listed (the last component of `path`), extension included.
    std::string FileName() const;

    bool operator==(const FileEntry& other) const;
    bool operator!=(const FileEntry& other) const { return !(*this == other); }
};

// The files of one folder that were handed over, keyed by file name (extension included),
// iterated in insertion order.
class AssetFileTable {
public:
    using Item = std::pair<const std::string, FileEntry>;

    AssetFileTable() = default;
    AssetFileTable(const AssetFileTable&) = delete;
    AssetFileTable& operator=(const AssetFileTable&) = delete;

    FileEntry* Find(const std::string& fileName);
    const FileEntry* Find(const std::string& fileName) const;
    // Appends a new entry, or replaces the stored one in its place.
    void Store(const std::string& fileName, const FileEntry& entry);
    bool Erase(const std::string& fileName);
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    std::list<Item>::const_iterator begin() const { return items_.begin(); }
    std::list<Item>::const_iterator end() const { return items_.end(); }

private:
    std::list<Item> items_;
    std::unordered_map<std::string, std::list<Item>::iterator> index_;
};

// One folder of the asset tree.
struct AssetRegistry {
    AssetFileTable files;
    std::map<std::string, AssetRegistry> folders;
    AssetRegistry* parent = nullptr;  // null for the root
    std::string name;                 // empty for the root
};

// What the manager does with the files of one extension.
struct AssetOwner {
    std::function<bool(FileEntry&)> load;    // true when the owner took the file
    std::function<void(FileEntry&)> unload;  // may be empty: nothing to release
};

class AssetManager {
    VELTRA_SINGLETON(AssetManager)
public:
    // Adds or replaces the owner of an extension (lower case, no dot).
    void RegisterOwner(const std::string& extension, const AssetOwner& owner);
    void RegisterOwner(std::initializer_list<const char*> extensions, const AssetOwner& owner);
    bool HasOwner(const std::string& extension) const;
    // The owner of an extension, or null (lets a caller wrap one, e.g. to time it).
    const AssetOwner* FindOwner(const std::string& extension) const {
        auto found = owners_.find(extension);
        return found == owners_.end() ? nullptr : &found->second;
    }

    // Walks `folder` (relative to root: "" for the top, "/Textures" below it) and its
    // subfolders into `registry`: loads registered files not stored yet, records changed
    // ones, and unloads and forgets files and subfolders that are gone.
    void LoadDirectory(const std::string& folder, AssetRegistry& registry);
    // Every item of root + folder, without "." and "..", sorted by ASCII upper-case folding.
    // Empty when the folder cannot be read.
    std::vector<FileEntry> ListDirectory(const std::string& folder) const;
    // Hands one file to the owner of its extension. False when there is none, when the owner
    // refuses it, and for "extensionconfig" itself.
    bool LoadAsset(const FileEntry& entry);
    // Asks the owner of the file's extension to release it.
    void UnloadAsset(const FileEntry& entry);
    const std::vector<std::string>& GetRegisteredExtensions() const { return registeredExtensions_; }
    bool IsRegistered(const std::string& extension) const;

    std::string root = "Assets/";
    AssetRegistry rootRegistry;
    AssetRegistry* currentFolder = &rootRegistry;

private:
    AssetManager();
    ~AssetManager() = default;

    void ReadExtensionConfig();
    void ForgetFolder(AssetRegistry& folder, AssetRegistry& keepCurrentIn);

    std::vector<std::string> registeredExtensions_;
    std::unordered_map<std::string, AssetOwner> owners_;
    std::vector<std::string> walking_;  // folders on the current walk, to stop link cycles
};

// Name order of directory listings: byte order after folding ASCII a-z to upper case.
bool AssetNameLess(const std::string& a, const std::string& b);

// Registers every asset owner that exists with `manager`. Each cache that owns files adds its
// call here. Run by the manager's constructor (so it must not call AssetManager::GetInstance).
void RegisterAssetOwners(AssetManager& manager);
