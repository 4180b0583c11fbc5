# Install rules: the shell, the development tools, the shared library with its SONAME, the headers
# a code module builds against (under include/mervalo/), a CMake package (find_package(Mervalo)
# gives Mervalo::mervalo), a pkg-config file, and the Debian package made by `cpack -G DEB`.
include(CMakePackageConfigHelpers)

# Installed programs find the library next to them (bin/../lib), wherever the prefix is.
set(MERVALO_INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
set_target_properties(mervalo-shell PROPERTIES INSTALL_RPATH "${MERVALO_INSTALL_RPATH}")
set(MERVALO_INSTALLED_TOOLS mervalo-devserver mervalo-sign-manifest mervalo-build-bundle)
set_target_properties(${MERVALO_INSTALLED_TOOLS} PROPERTIES INSTALL_RPATH "${MERVALO_INSTALL_RPATH}")

install(TARGETS mervalo EXPORT MervaloTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(TARGETS mervalo-shell ${MERVALO_INSTALLED_TOOLS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  COMPONENT runtime)

# A module sees the base, the engine, the platform service headers and the game-side services;
# none of them includes anything outside these folders.
foreach(dir engine game_services)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/${dir} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mervalo
    COMPONENT development FILES_MATCHING PATTERN "*.h")
endforeach()
foreach(dir base platform)
  file(GLOB headers ${PROJECT_SOURCE_DIR}/src/${dir}/*.h)
  install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mervalo/${dir} COMPONENT development)
endforeach()

# The sample code module, so an installed development backend can publish it.
if(TARGET sample_games)
  install(TARGETS sample_games LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/mervalo/modules
    COMPONENT runtime)
endif()

# The splash video the shell plays at start, in the installed read-only data folder.
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/share/splash.y4m
  COMMAND ${CMAKE_COMMAND} -DOUT=${PROJECT_BINARY_DIR}/share/splash.y4m -P ${PROJECT_SOURCE_DIR}/cmake/MakeSplash.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/MakeSplash.cmake VERBATIM)
add_custom_target(mervalo_splash ALL DEPENDS ${PROJECT_BINARY_DIR}/share/splash.y4m)
install(FILES ${PROJECT_BINARY_DIR}/share/splash.y4m DESTINATION ${CMAKE_INSTALL_DATADIR}/mervalo
  COMPONENT runtime)

set(MERVALO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Mervalo)
install(EXPORT MervaloTargets NAMESPACE Mervalo:: DESTINATION ${MERVALO_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/MervaloConfig.cmake.in
  ${PROJECT_BINARY_DIR}/MervaloConfig.cmake INSTALL_DESTINATION ${MERVALO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/MervaloConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/MervaloConfig.cmake ${PROJECT_BINARY_DIR}/MervaloConfigVersion.cmake
  DESTINATION ${MERVALO_CMAKE_DIR} COMPONENT development)
# The pkg-config file names its prefix relative to its own folder, so any install prefix works.
file(RELATIVE_PATH MERVALO_PC_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
configure_file(${PROJECT_SOURCE_DIR}/cmake/mervalo.pc.in ${PROJECT_BINARY_DIR}/mervalo.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/mervalo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

# Debian package: dependencies come from the shared libraries the files actually link
# (dpkg-shlibdeps), plus the headers' own packages for module authors.
set(CPACK_PACKAGE_NAME mervalo)
set(CPACK_PACKAGE_VENDOR "Mervalo")
set(CPACK_PACKAGE_CONTACT "Mervalo developers <dev@mervalo.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Mervalo card and casino app shell, development backend and module SDK")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The renderer finds its text face (DejaVu Sans) and fallbacks through fontconfig.
# The window loads SDL2 when it opens and the renderer cairo when it first draws, so
# dpkg-shlibdeps does not see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, libsdl2-2.0-0, libcairo2")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fonts-noto-core")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "nlohmann-json3-dev, libboost-dev, libssl-dev, xdg-utils")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
