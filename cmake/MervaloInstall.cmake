# Install rules: the shell, the development tools, the shared library with its SONAME, the headers
# a code module builds against (under include/mervalo/), a CMake package (find_package(Mervalo)
# gives Mervalo::mervalo), a pkg-config file, and the Debian packages made by `cpack -G DEB`:
# mervalo (shell, tools, sample module, data), libmervalo0 (the library) and libmervalo-dev.
include(CMakePackageConfigHelpers)

# Libraries go to the multiarch folder (lib/x86_64-linux-gnu) under any prefix, as Debian wants
# them in /usr; GNUInstallDirs picks it only for a /usr prefix given when configuring.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(MERVALO_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
  set(MERVALO_LIBDIR ${CMAKE_INSTALL_LIBDIR})
endif()

# Installed programs find the library next to them (bin/../lib/<arch>), wherever the prefix is.
set(MERVALO_INSTALL_RPATH "$ORIGIN/../${MERVALO_LIBDIR}")
set_target_properties(mervalo-shell PROPERTIES INSTALL_RPATH "${MERVALO_INSTALL_RPATH}")
set(MERVALO_INSTALLED_TOOLS mervalo-devserver mervalo-sign-manifest mervalo-build-bundle)
set_target_properties(${MERVALO_INSTALLED_TOOLS} PROPERTIES INSTALL_RPATH "${MERVALO_INSTALL_RPATH}")

install(TARGETS mervalo EXPORT MervaloTargets
  LIBRARY DESTINATION ${MERVALO_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
install(TARGETS mervalo-shell ${MERVALO_INSTALLED_TOOLS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  COMPONENT shell)

# The headers a code module builds against: the game-facing services (base, engine and its UI,
# platform services, backend client, player store and session facade, server configuration,
# content service and loading scope, toast, game-side assets) and every project header they
# include. Each is self-contained and needs only the standard library and nlohmann json; the
# renderer's and window's headers, which need cairo and SDL2, stay out. The includes are read
# when configuring (a fresh configure, as CI's, sees a newly included header).
set(MERVALO_SRC ${PROJECT_SOURCE_DIR}/src)
file(GLOB MERVALO_HEADER_ROOTS RELATIVE ${MERVALO_SRC} CONFIGURE_DEPENDS
  ${MERVALO_SRC}/engine/*.h ${MERVALO_SRC}/engine/ui/*.h ${MERVALO_SRC}/platform/*.h
  ${MERVALO_SRC}/backend/*.h ${MERVALO_SRC}/backend/dto/*.h
  ${MERVALO_SRC}/game_services/*.h ${MERVALO_SRC}/game_services/models/*.h)
list(APPEND MERVALO_HEADER_ROOTS
  base/log.h base/errors.h base/text.h base/json.h base/image.h base/files.h base/crypto.h
  base/prefs.h base/credentials.h
  content/MervaloRemoteContentService.h content/MervaloLocalLoadingScope.h
  login/ToastNotification.h)
set(MERVALO_INTERNAL_HEADERS engine/render/cairo_library.h engine/render/sdl_library.h)
set(MERVALO_PUBLIC_HEADERS "")
set(pending ${MERVALO_HEADER_ROOTS})
while(pending)
  list(POP_FRONT pending header)
  if(header IN_LIST MERVALO_PUBLIC_HEADERS)
    continue()
  endif()
  if(header IN_LIST MERVALO_INTERNAL_HEADERS)
    message(FATAL_ERROR "An installed header includes the internal ${header}")
  endif()
  list(APPEND MERVALO_PUBLIC_HEADERS ${header})
  file(STRINGS ${MERVALO_SRC}/${header} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" included "${line}")
    if(EXISTS ${MERVALO_SRC}/${included})
      list(APPEND pending ${included})
    endif()
  endforeach()
endwhile()
list(SORT MERVALO_PUBLIC_HEADERS)
foreach(header IN LISTS MERVALO_PUBLIC_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${MERVALO_SRC}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mervalo/${folder}
    COMPONENT development)
endforeach()
# The list, for the check that compiles each installed header alone.
string(REPLACE ";" "\n" headers_text "${MERVALO_PUBLIC_HEADERS}")
file(WRITE ${PROJECT_BINARY_DIR}/installed-headers.txt "${headers_text}\n")

# The sample code module, so an installed development backend can publish it.
if(TARGET sample_games)
  install(TARGETS sample_games LIBRARY DESTINATION ${MERVALO_LIBDIR}/mervalo/modules
    COMPONENT shell)
endif()

# The splash video the shell plays at start, in the installed read-only data folder.
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/share/splash.y4m
  COMMAND ${CMAKE_COMMAND} -DOUT=${PROJECT_BINARY_DIR}/share/splash.y4m -P ${PROJECT_SOURCE_DIR}/cmake/MakeSplash.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/MakeSplash.cmake VERBATIM)
add_custom_target(mervalo_splash ALL DEPENDS ${PROJECT_BINARY_DIR}/share/splash.y4m)
install(FILES ${PROJECT_BINARY_DIR}/share/splash.y4m DESTINATION ${CMAKE_INSTALL_DATADIR}/mervalo
  COMPONENT shell)

set(MERVALO_CMAKE_DIR ${MERVALO_LIBDIR}/cmake/Mervalo)
install(EXPORT MervaloTargets NAMESPACE Mervalo:: DESTINATION ${MERVALO_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/MervaloConfig.cmake.in
  ${PROJECT_BINARY_DIR}/MervaloConfig.cmake INSTALL_DESTINATION ${MERVALO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/MervaloConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/MervaloConfig.cmake ${PROJECT_BINARY_DIR}/MervaloConfigVersion.cmake
  DESTINATION ${MERVALO_CMAKE_DIR} COMPONENT development)
# The pkg-config file names its prefix relative to its own folder, so any install prefix works.
file(RELATIVE_PATH MERVALO_PC_PREFIX /root/${MERVALO_LIBDIR}/pkgconfig /root)
configure_file(${PROJECT_SOURCE_DIR}/cmake/mervalo.pc.in ${PROJECT_BINARY_DIR}/mervalo.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/mervalo.pc DESTINATION ${MERVALO_LIBDIR}/pkgconfig
  COMPONENT development)

include(cmake/MervaloDebian.cmake)
