#pragma once
// Helpers that lay out a game working folder inside the test's temporary folder.
#include <initializer_list>
#include <string>
#include <vector>

namespace VeltraTest {

// Writes "Assets/<relativePath>".
void WriteAsset(const std::string& relativePath, const std::string& content);
// Writes "Assets/extensionconfig.xml" registering the given extensions.
void WriteExtensionConfig(const std::vector<std::string>& extensions);
// Writes "<folder>/<name>.xml" holding a "Level" root around `body` (folder "" = working folder).
void WriteLevel(const std::string& name, const std::string& body, const std::string& folder = "");
// Writes "Assets/Scripts/<name>.lua"; `body` is added after the four required functions
// unless `withRequired` is false.
void WriteScript(const std::string& name, const std::string& body, bool withRequired = true);
// Copies the shipped game folder's "Assets/<relativePath>" into the test's working folder.
void CopyGameAsset(const std::string& relativePath);
// The repository's Game/ folder.
std::string GameDir();
// The per-user folder the engine uses under the test's HOME.
std::string UserDir();

} // namespace VeltraTest
