// The files of a model's folder, as tilewall-import reads them: the model by
// the name the library is given, every other name beneath the folder open at
// ImportFolder, as a regular file, or not at all.
#pragma once

#include <assimp/IOSystem.hpp>

#include <string>
#include <vector>

#include "model/model_kinds.h"

// The folder as the library and the textures read it. What the library asked
// for and could not have is kept, to be said in place of whatever it made of
// its absence.
class FolderFiles : public Assimp::IOSystem {
  public:
    explicit FolderFiles(std::string model) : model_(std::move(model)) {}

    // The model's name for the library: "model" and the extension of its
    // kind (by which the library picks its reader), else of the file's name,
    // in a folder of no name, so that the names it makes of those the model
    // gives stay as the model gives them.
    static std::string ModelName(const std::string &shown, ModelKind kind);

    bool Exists(const char *file) const override;
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream *Open(const char *file, const char *mode) override;
    void Close(Assimp::IOStream *file) override;

    // The file of that name, opened for reading: the model itself by its
    // name, anything else beneath the folder and only if a regular file;
    // else -1 and why ("there is no such file", or "it is " NotInFolder).
    int Opened(const std::string &name, std::string *why) const;

    // The first name the library asked for that it may not have, or "".
    const std::string &Refused() const { return refused_; }
    // The names that the library asked for and that are not there, each once
    // (an OBJ's material library): the model is read without them.
    const std::vector<std::string> &Missing() const { return missing_; }

  private:
    // Opened, noting the first name refused for another reason than its absence.
    int Asked(const char *file, std::string *why) const;

    std::string model_;
    mutable std::string refused_;
    std::vector<std::string> missing_;
};

// A name from the file as a line may show it: its control characters
// escaped (a newline would make a line of its own), at most 200 bytes.
std::string PrintableName(const std::string &name);
