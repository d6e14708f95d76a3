# Installs the library's headers (as <stakka/<folder>/<file>.h>), the library, the trainer and a
# CMake package, so that an outside project can write find_package(stakka) and link stakka::stakka.
include(CMakePackageConfigHelpers)

foreach(module IN LISTS STAKKA_MODULES)
    get_target_property(headers ${module} STAKKA_HEADERS)
    foreach(header IN LISTS headers)
        get_filename_component(folder ${header} DIRECTORY)
        install(FILES ${PROJECT_SOURCE_DIR}/${header}
                DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${folder})
    endforeach()
endforeach()

install(TARGETS stakka EXPORT stakkaTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS windowless-trainer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT stakkaTargets NAMESPACE stakka:: FILE stakkaTargets.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/stakka)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/stakkaConfig.cmake.in
    ${PROJECT_BINARY_DIR}/stakkaConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/stakka)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/stakkaConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/stakkaConfig.cmake ${PROJECT_BINARY_DIR}/stakkaConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/stakka)
