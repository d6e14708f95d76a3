// Getting a rendered picture safely to the name the user gave. The plotting library writes into a
// private folder made for the purpose (mkdtemp under the temporary folder), under a fixed short
// name, so that no user-given name, however long and whatever characters it holds, ever reaches
// it. The finished file is checked (an SVG must end with its closing tag, a PNG with its end
// chunk) and then copied with every write checked: through FileReplacement (a fresh temporary file
// beside the target, flushed to disk and renamed over it), or, for an existing target that is not
// a regular file (a device such as /dev/null or /dev/full, a pipe), written into it directly.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace stakka {

class PictureFile {
  public:
    enum class Kind { svg, png };

    // Makes the private folder; ready() tells whether that worked.
    explicit PictureFile(Kind kind);
    ~PictureFile();
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    bool ready() const { return !folder.empty(); }
    // The file the plotting library is to write; empty unless ready().
    const std::filesystem::path& renderPath() const { return rendered; }

    // Checks the rendered file and puts it in place under target, replacing a regular file of
    // that name (keeping its permission bits); returns one line saying what failed instead.
    std::optional<std::string> publish(const std::string& target) const;

  private:
    std::optional<std::string> checkRendered() const;

    Kind kind;
    std::filesystem::path folder;
    std::filesystem::path rendered;
};

}  // namespace stakka
