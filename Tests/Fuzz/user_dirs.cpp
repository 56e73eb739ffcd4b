// The XDG user-dirs file ("$XDG_CONFIG_HOME/user-dirs.dirs"), read to find the documents folder
// that holds the per-user folder: the bytes become the file and the folder is resolved. The result
// is always an absolute folder (HOME is absolute here).
#include <cstdlib>
#include <string>

#include "Core/UserFolder.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeltraFuzz::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VeltraFuzz::WriteFile(VeltraFuzz::Home() + "/.config/user-dirs.dirs", data, size);
    const std::string documents = Veltra::GetDocumentsFolder();
    if (documents.empty() || documents.front() != '/') std::abort();
    if (Veltra::GetUserFolder() != documents + "/Veltra") std::abort();
    return 0;
}
