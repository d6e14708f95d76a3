# Profile-guided optimisation of the engine's modules, recorded by the build itself (GCC only).
#
# With STAKKA_PGO on, the build configures a second build of this tree in profile-build/ with the
# modules instrumented (STAKKA_PGO_STAGE=generate), builds and runs the training sample
# (cmake/ProfileSample.cpp) there, and compiles the modules of this build with the profile it
# left in profile/. The sample runs again whenever an engine source changes. Both builds compile
# the same sources with the same flags and read the headers through the same folders, so the
# profile matches the code exactly; the object paths differ only in the build folder, which
# -fprofile-prefix-path takes off the profile's file names.

# In the instrumented build: the modules write their counts into STAKKA_PROFILE_DIR.
function(stakka_instrument_modules)
    foreach(module IN LISTS ARGN)
        target_compile_options(${module} PRIVATE -fprofile-generate=${STAKKA_PROFILE_DIR}
                               -fprofile-prefix-path=${PROJECT_BINARY_DIR} -fprofile-update=single)
    endforeach()
    add_executable(stakka-profile-sample cmake/ProfileSample.cpp)
    target_link_libraries(stakka-profile-sample PRIVATE ${ARGN} stakka-options)
    target_link_options(stakka-profile-sample PRIVATE -fprofile-generate)
endfunction()

# In the optimised build: record the profile, then compile the modules with it.
function(stakka_optimise_modules_with_profile)
    set(profile ${PROJECT_BINARY_DIR}/profile)
    set(sampleBuild ${PROJECT_BINARY_DIR}/profile-build)
    set(stamp ${profile}/recorded.stamp)
    # The engine's sources, and the build files that hold its compile options: a profile of code
    # compiled otherwise would not match.
    set(engineFiles ${PROJECT_SOURCE_DIR}/cmake/ProfileSample.cpp ${PROJECT_SOURCE_DIR}/CMakeLists.txt
        ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
    foreach(module IN LISTS ARGN)
        get_target_property(files ${module} SOURCES)
        list(APPEND engineFiles ${files})
    endforeach()
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -E rm -rf "${profile}"
        COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${sampleBuild} -G ${CMAKE_GENERATOR}
                -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
                -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
                -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
                -DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}
                -DSTAKKA_WERROR=${STAKKA_WERROR}
                -DSTAKKA_PGO=OFF -DSTAKKA_PGO_STAGE=generate "-DSTAKKA_PROFILE_DIR=${profile}"
                "-DSTAKKA_HEADER_ROOT=${STAKKA_HEADER_ROOT}"
                -DSTAKKA_BUILD_TESTS=OFF -DSTAKKA_BUILD_BENCH=OFF -DSTAKKA_BUILD_TOOLS=OFF
                -DSTAKKA_BUILD_PYTHON=OFF
        COMMAND ${CMAKE_COMMAND} --build ${sampleBuild} --target stakka-profile-sample
        COMMAND ${sampleBuild}/stakka-profile-sample ${sampleBuild}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${engineFiles}
        COMMENT "Recording the engine's profile with a training sample"
        VERBATIM)
    add_custom_target(stakka-profile DEPENDS ${stamp})
    foreach(module IN LISTS ARGN)
        add_dependencies(${module} stakka-profile)
        target_compile_options(${module} PRIVATE -fprofile-use=${profile}
                               -fprofile-prefix-path=${PROJECT_BINARY_DIR})
        get_target_property(files ${module} SOURCES)
        set_source_files_properties(${files} TARGET_DIRECTORY ${module}
                                    PROPERTIES OBJECT_DEPENDS ${stamp})
    endforeach()
endfunction()
