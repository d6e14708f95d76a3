// Putting a file's whole content in place safely, for every file the programs replace (value
// tables, pictures, run records): a reader, or the file after a crash, holds either the old
// content or the new, never part of one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace stakka {

class FileReplacement {
  public:
    enum class Mode {
        replace,  // an existing file of that name is replaced
        create,   // an existing file of that name is left alone and the write fails with
                  // std::errc::file_exists, even when the file appears while the data is written
    };

    // Every temporary file is named this prefix, TEMPORARY_RANDOM random letters and digits and
    // this suffix, in the target's folder: a name no person gives a file, so that what a killed
    // writer left is told from a user's file by its name beyond doubt.
    static constexpr const char* TEMPORARY_PREFIX = ".stakka-";
    static constexpr std::size_t TEMPORARY_RANDOM = 20;
    static constexpr const char* TEMPORARY_SUFFIX = ".partial";

    // Whether name (a file name, without folder) is of the temporaries' naming.
    static bool isTemporaryName(std::string_view name);

    // Writes data to a new temporary file beside path (a short name of its own, so that any name
    // the folder takes can be written), every write checked, flushes it to the disk, then renames
    // it to path and flushes the folder. The new file takes the mode (and, where permitted, the
    // owner and group) of the regular file it replaces, and otherwise the mode the umask gives a
    // new file. On a failure before the rename the temporary file is removed and an existing path
    // is left as it was. A folder that cannot be flushed after the rename is a failure too (the
    // new content is in place but may not survive a crash). Returns the error, none on success.
    static std::error_code write(const std::filesystem::path& path, std::string_view data,
                                 Mode mode = Mode::replace);

    // Removes the temporary files of this naming in folder that no writer is working on (a
    // writer holds a lock on its temporary file) and that are older than a minute: what a killed
    // writer left. Returns how many it removed; a folder that cannot be read removes none.
    static std::size_t removeStale(const std::filesystem::path& folder);
};

}  // namespace stakka
