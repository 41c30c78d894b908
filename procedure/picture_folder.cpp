/*
 * Chooses the folder the step pictures are read from and puts the choice into words. The
 * candidates are tried in order, and the first with a complete set wins: the current folder, the
 * installed data folder, then the source tree for a program run from its build folder.
 */
#include "procedure/picture_folder.h"

#include "procedure/script.h"

#include <filesystem>

namespace qor {
namespace {

namespace fs = std::filesystem;

// A folder counts only with every step's picture: an img/ of some other kind (a web
// project's, photos) would show an error at every step.
bool has_pictures(const fs::path& folder) {
    // An empty path joined with a picture name would test the current folder instead.
    if (folder.empty())
        return false;
    for (int step = kFirstStep; step <= kLastStep; ++step) {
        std::error_code ec;
        if (!fs::is_regular_file(folder / picture_name(step).toStdString(), ec))
            return false;
    }
    return true;
}

bool has_img(const fs::path& folder) {
    std::error_code ec;
    return fs::is_directory(folder / "img", ec);
}

bool same(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // Compares the folders on disk, not their spelling, so a symbolic link to the build folder
    // matches; an error counts as different.
    return !a.empty() && !b.empty() && fs::equivalent(a, b, ec);
}

} // namespace

PictureFolder find_picture_folder(const std::string& cwd, const std::string& exe_dir,
                                  const std::string& data_from_bin, const std::string& build_dir,
                                  const std::string& source_dir) {
    if (has_pictures(cwd))
        return {cwd, false, false};
    // The current folder has just failed the full check, so an img/ here lacks at least one
    // picture.
    const bool foreign = has_img(cwd);
    std::error_code ec;
    // A path that cannot be resolved skips this candidate instead of throwing.
    if (const fs::path installed = fs::weakly_canonical(fs::path(exe_dir) / data_from_bin, ec);
        !ec && has_pictures(installed))
        return {installed.string(), true, foreign};
    if (same(exe_dir, build_dir) && has_pictures(source_dir))
        return {source_dir, true, foreign};
    return {{}, false, foreign};
}

std::string describe(const PictureFolder& pictures) {
    const std::string here = pictures.foreign_here
                                 ? "the current folder's img/ lacks some of sh0.bmp .. sh15.bmp"
                                 : "the current folder has no img/";
    if (pictures.folder.empty())
        return "the step pictures are missing: " + here +
               ", nor are they in the program's data "
               "folder";
    const std::string from = "step pictures from " + (fs::path(pictures.folder) / "img").string();
    if (!pictures.move)
        return from + " (the current folder has all sixteen)";
    return from + " (" + here + ")";
}

} // namespace qor
