#pragma once

#include <string>

namespace qor {

// Where img/sh<n>.bmp is read from. The pictures are always read relative to the current
// folder; a folder that holds all sixteen keeps them. Otherwise the program moves to its own
// data folder: the installed one beside its executable (<bin>/<data_from_bin>), or, for a
// program run from its build folder, the source tree it was built from.
struct PictureFolder {
    std::string folder;        // holds img/; empty where none was found
    bool move = false;         // whether the program must change to it first
    bool foreign_here = false; // the current folder has an img/ without the step pictures
};

PictureFolder find_picture_folder(const std::string& cwd, const std::string& exe_dir,
                                  const std::string& data_from_bin, const std::string& build_dir,
                                  const std::string& source_dir);

// The start-up line's words for it.
std::string describe(const PictureFolder& pictures);

} // namespace qor
