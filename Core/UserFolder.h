#pragma once
// The per-user folder: the user's documents folder + "/Veltra" ("options.dat", "save.dat", the log).
#include <string>

namespace Veltra {

// The documents folder: XDG_DOCUMENTS_DIR from "$XDG_CONFIG_HOME/user-dirs.dirs"
// (XDG_CONFIG_HOME defaults to "$HOME/.config"), else "$HOME/Documents".
std::string GetDocumentsFolder();
// GetDocumentsFolder() + "/Veltra", or the override set for tests. Not created here.
std::string GetUserFolder();
// Creates the per-user folder when missing; false when it cannot be made, with the reason in
// `*error` when given.
bool EnsureUserFolder(std::string* error = nullptr);
// Test seam: an explicit per-user folder; an empty string returns to the resolver.
void SetUserFolderForTests(const std::string& folder);

} // namespace Veltra
