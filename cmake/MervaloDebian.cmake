# The Debian packages made by `cpack -G DEB`, split as Debian packages a library:
#   mervalo          the shell, the development tools, the sample module, the splash video
#   libmervalo0      the shared library (named after its SONAME, in the multiarch folder)
#   libmervalo-dev   the headers, the CMake package, the pkg-config file and the .so link
# Each holds its copyright file and changelog; binaries are stripped; library dependencies come
# from what the files actually link (dpkg-shlibdeps), plus what is loaded at run time.
set(CPACK_PACKAGE_NAME mervalo)
set(CPACK_PACKAGE_VENDOR "Mervalo")
set(CPACK_PACKAGE_CONTACT "Mervalo developers <dev@mervalo.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL shell library development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The shell's programs link the library of the package beside them: dpkg-shlibdeps finds it in
# the build folder, and the component dependencies name its package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(MERVALO_LIBRARY_PACKAGE libmervalo${PROJECT_VERSION_MAJOR})

set(CPACK_DEBIAN_SHELL_PACKAGE_NAME mervalo)
set(CPACK_DEBIAN_SHELL_PACKAGE_SECTION misc)
set(CPACK_COMPONENT_SHELL_DEPENDS library)
set(CPACK_COMPONENT_SHELL_DESCRIPTION "card and casino app shell with its development backend
The start-up shell of a card and casino app: it checks for updates, plays its
splash, fetches and verifies a signed content manifest, loads the downloadable
code module that holds the games and opens the lobby. Also holds the local
development backend, the manifest signer and the bundle builder, and a sample
code module.")
# The announcements and labels a player reads may be in Devanagari, Tamil or Arabic: the fonts come
# with a default install (apt installs recommended packages).
set(CPACK_DEBIAN_SHELL_PACKAGE_RECOMMENDS "xdg-utils, fonts-noto-core")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${MERVALO_LIBRARY_PACKAGE})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# The shlibs file goes with the package that holds a library with a SONAME (libmervalo0 only).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# ldconfig runs by trigger; the maintainer scripts CPack adds for it are dropped after packaging.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/DropLdconfigScripts.cmake)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "card and casino app shell - shared library
The engine, platform services, backend client, content service, boot, login
and game-side services of the Mervalo shell, which its programs and the
downloadable code modules link.")
# The renderer finds its text face (DejaVu Sans) and fallbacks through fontconfig. The window
# loads SDL2 when it opens and the renderer cairo when it first draws, so dpkg-shlibdeps does not
# see them.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "fonts-dejavu-core, libsdl2-2.0-0, libcairo2")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libmervalo-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "card and casino app shell - code module kit
The headers, CMake package (find_package(Mervalo)) and pkg-config file a
downloadable code module builds against.")
# What MervaloConfig.cmake finds besides the library (nlohmann_json; Threads is the C library's).
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "nlohmann-json3-dev (>= 3)")

# Copyright and changelog of each package (only in the packages, not in a plain install).
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog
  @ONLY)
find_program(MERVALO_GZIP gzip REQUIRED)
execute_process(COMMAND ${MERVALO_GZIP} -9nc INPUT_FILE ${PROJECT_BINARY_DIR}/debian/changelog
  OUTPUT_FILE ${PROJECT_BINARY_DIR}/debian/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
set(MERVALO_DEBIAN_PACKAGES mervalo ${MERVALO_LIBRARY_PACKAGE} libmervalo-dev)
foreach(component package IN ZIP_LISTS CPACK_COMPONENTS_ALL MERVALO_DEBIAN_PACKAGES)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

# A short manual page per program (its --help gives the options), in the packages only.
set(MERVALO_MANUALS
  "mervalo-shell|start-up shell of the Mervalo card and casino app|Boots as the phone app does: the update gate, the splash video, the signed content manifest, the downloadable code module and the lobby. Runs headless without a display."
  "mervalo-devserver|local development backend for the Mervalo shell|Serves the REST endpoints, the session socket, the signed manifest, the content catalog and a code module on this machine, and prints the environment the shell needs to use it."
  "mervalo-sign-manifest|sign a Mervalo content manifest|Signs a manifest payload with an RSA private key and prints the public key record the shell verifies it with."
  "mervalo-build-bundle|build a Mervalo content bundle|Packs scene descriptions into one content bundle the shell opens scenes from.")
foreach(manual IN LISTS MERVALO_MANUALS)
  string(REPLACE "|" ";" fields "${manual}")
  list(GET fields 0 MAN_NAME)
  list(GET fields 1 MAN_SUMMARY)
  list(GET fields 2 MAN_DESCRIPTION)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/manpage.1.in ${PROJECT_BINARY_DIR}/debian/${MAN_NAME}.1
    @ONLY)
  execute_process(COMMAND ${MERVALO_GZIP} -9nc INPUT_FILE ${PROJECT_BINARY_DIR}/debian/${MAN_NAME}.1
    OUTPUT_FILE ${PROJECT_BINARY_DIR}/debian/${MAN_NAME}.1.gz COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${PROJECT_BINARY_DIR}/debian/${MAN_NAME}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    COMPONENT shell EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
