#pragma once
// Opening the optional shared libraries the core binds at load (the resource
// library, the NDI run time). A library runs with the core's rights, so one
// is opened only from an absolute path that only trusted users can change:
// never by bare name (the loader's search order includes the working folder
// for some callers and every folder in LD_LIBRARY_PATH), never from a folder
// named by an environment variable.
//
// The check covers the file and its folder; the libraries that the opened one
// itself needs are found by the system loader as usual.

#include <filesystem>
#include <string>

// Why a path is not trusted; empty when it is. The system's one trusted-file
// rule (platform/fs/TrustedFile.h): absolute, no ".." part, and after
// following links a regular file whose owner is root or the process's user
// and that neither group nor others may write, in a folder of the same kind.
// A file that does not exist gives "not found".
std::string QVCheckTrustedLibraryPath(const std::filesystem::path& path);

// dlopen (RTLD_NOW | RTLD_LOCAL) of a trusted path; null when the path is not
// trusted or the loader refuses the file. reason (may be null) says why.
void* QVOpenTrustedLibrary(const std::filesystem::path& path, std::string* reason);

// dlsym; null for a null handle or a missing symbol.
void* QVFindLibrarySymbol(void* handle, const char* name);
// dlclose; null is ignored.
void QVCloseLibrary(void* handle);
