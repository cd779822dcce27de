// The models' folder as the console sees it: the files it lists there, and
// the check of a name that a client asks to load, both beneath the folder,
// never outside it. They touch the disk; the rest of the requests' checks
// (console/requests.h) do not.
#pragma once

#include <atomic>
#include <string>
#include <vector>

// How far the models' list goes: the folders down to MostModelDepth below
// the models' folder, at most MostModels files, and at most MostLooked
// entries of folders read in all; past either limit the list is cut.
const int MostModelDepth = 4;
const std::size_t MostModels = 10000;
const std::size_t MostLooked = 200000;

// POST /api/model's body, {"name": PATH} or {"name": PATH, "up": AXIS}: PATH, a file's path in folder as
// the list gives it ("truck/CesiumMilkTruck.gltf": at most MostModelDepth
// folders' names and the file's, by "/", none of them empty, "." or "..",
// none first), and its path there, folder/PATH. The folder that PATH names
// is opened beneath folder, and the file beneath that one (links followed
// while they stay there); it must be a regular file in that very folder,
// the model's folder, where the files it names are read. False, and why,
// for anything else. The load opens it beneath folder again (ReadModel with
// folder): what this saw is no promise.
bool ModelInFolder(const std::string &folder, const std::string &body, std::string *path, std::string *name,
                   std::string *error);

// Whether the library reads files of the name's extension, in any case
// ("Truck.GLTF"): those of ModelExtensions, the lower-case extensions that
// the Open Asset Import Library 5.2 lists ("obj", "mesh.xml"). A list of our
// own, as the wall does not link the library; ConsoleRequestsTest holds it
// against the library's.
bool ModelExtension(const std::string &name);
const std::vector<std::string> &ModelExtensions();

// The files that the console lists in folder and its folders down to
// MostModelDepth below it: each one whose extension the library reads and
// that ModelInFolder takes, by its path in folder, with its size, in the
// order of the paths' bytes. Hidden ones (".name") and what hidden folders
// hold are left out; links to folders are not followed (so nothing is seen
// twice, and nothing outside); a link to a file is listed by its own path if
// it leads to a regular file in the link's folder. The first MostModels of
// that order, and cut if there were more, or once MostLooked entries of
// folders have been read (the list then of those read); cut too, and
// stopped, once stop is set.
struct ModelFile {
    std::string name;
    unsigned long long bytes;
};
struct ModelList {
    std::vector<ModelFile> files;
    bool cut = false;
};
ModelList ModelsIn(const std::string &folder, const std::atomic<bool> *stop = nullptr);
