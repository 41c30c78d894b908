#include "procedure/picture_folder.h"

#include <filesystem>

namespace qor {
namespace {

namespace fs = std::filesystem;

bool has_pictures(const fs::path& folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_directory(folder / "img", ec);
}

bool same(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return !a.empty() && !b.empty() && fs::equivalent(a, b, ec);
}

} // namespace

PictureFolder find_picture_folder(const std::string& cwd, const std::string& exe_dir,
                                  const std::string& data_from_bin, const std::string& build_dir,
                                  const std::string& source_dir) {
    if (has_pictures(cwd))
        return {cwd, false};
    std::error_code ec;
    if (const fs::path installed = fs::weakly_canonical(fs::path(exe_dir) / data_from_bin, ec);
        !ec && has_pictures(installed))
        return {installed.string(), true};
    if (same(exe_dir, build_dir) && has_pictures(source_dir))
        return {source_dir, true};
    return {};
}

std::string describe(const PictureFolder& pictures) {
    if (pictures.folder.empty())
        return "no img/ folder here or in the program's data folder: the step pictures are "
               "missing";
    return "step pictures from " + (fs::path(pictures.folder) / "img").string() +
           (pictures.move ? "" : " (the current folder)");
}

} // namespace qor
