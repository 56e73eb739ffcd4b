/*
 * Builds the files a test needs beneath the current folder, so a test that changes that folder
 * changes where they land. The writers compose their text in memory and hand it to WriteTextFile,
 * which creates folders and replaces an earlier file. CopyGameAsset instead reads from the source
 * tree that VELTRA_SOURCE_DIR fixes at build time.
 */
#include "Support/Engine/WorkFolder.h"

#include <filesystem>

#include "Core/UserFolder.h"
#include "Support/TempFolder.h"

namespace fs = std::filesystem;

namespace VeltraTest {

void WriteAsset(const std::string& relativePath, const std::string& content) {
    WriteTextFile("Assets/" + relativePath, content);
}

void WriteExtensionConfig(const std::vector<std::string>& extensions) {
    std::string xml = "<Extensions>\n";
    // Names go in unescaped, so they must not hold XML characters such as & or a quote.
    for (const auto& e : extensions) xml += "    <Extension name=\"" + e + "\"/>\n";
    xml += "</Extensions>\n";
    WriteAsset("extensionconfig.xml", xml);
}

void WriteLevel(const std::string& name, const std::string& body, const std::string& folder) {
    std::string path = folder.empty() ? name + ".xml" : folder + "/" + name + ".xml";
    WriteTextFile(path, "<Level>\n" + body + "\n</Level>\n");
}

void WriteScript(const std::string& name, const std::string& body, bool withRequired) {
    std::string src;
    if (withRequired) {
        src += "function Expose(table)\nend\n";
        src += "function Init(this,table)\nend\n";
        src += "function Reset(this)\nend\n";
        src += "function Update(this,dt,table)\nend\n";
    }
    src += body;
    WriteAsset("Scripts/" + name + ".lua", src);
}

std::string GameDir() { return std::string(VELTRA_SOURCE_DIR) + "/Game"; }

void CopyGameAsset(const std::string& relativePath) {
    fs::path to = fs::path("Assets") / relativePath;
    // The copy does not create missing parents of its target, so they are made first.
    fs::create_directories(to.parent_path());
    fs::copy(fs::path(GameDir()) / "Assets" / relativePath, to,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

std::string UserDir() { return Veltra::GetUserFolder(); }

} // namespace VeltraTest
