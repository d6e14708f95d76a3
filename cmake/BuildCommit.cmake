# Run at every build: writes OUTPUT, a source that defines the figures of the build (its version,
# compiler and build type, given by the configuration, and the commit it is made from: "unknown"
# outside a git checkout or without git, "-dirty" appended when tracked files differ from it), and
# rewrites it only when that text changes, so a build of the same commit compiles nothing again
# and a new commit recompiles this one small source.
# -DSOURCE=<checkout> -DOUTPUT=<file.cpp> -DVERSION=... -DCOMPILER=... -DBUILD_TYPE=...
# [-DGIT=<git program>]
set(commit "unknown")
if(GIT AND EXISTS "${SOURCE}/.git")
    execute_process(COMMAND "${GIT}" -C "${SOURCE}" rev-parse --verify HEAD
                    OUTPUT_VARIABLE head RESULT_VARIABLE failed ERROR_QUIET
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT failed AND head MATCHES "^[0-9a-f]+$")
        set(commit "${head}")
        execute_process(COMMAND "${GIT}" -C "${SOURCE}" status --porcelain --untracked-files=no
                        OUTPUT_VARIABLE changes RESULT_VARIABLE failed ERROR_QUIET)
        if(NOT failed AND NOT changes STREQUAL "")
            string(APPEND commit "-dirty")
        endif()
    endif()
endif()
set(text "// Written by the build (cmake/BuildCommit.cmake); do not edit.
#include <string_view>

namespace stakka {
std::string_view buildCommit() { return \"${commit}\"; }
std::string_view buildVersion() { return \"${VERSION}\"; }
std::string_view buildCompiler() { return \"${COMPILER}\"; }
std::string_view buildTypeName() { return \"${BUILD_TYPE}\"; }
}  // namespace stakka
")
set(old "")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
    file(WRITE "${OUTPUT}" "${text}")
endif()
