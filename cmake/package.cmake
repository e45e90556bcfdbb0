# The Debian package: `cpack -G DEB` in the build folder (scripts/package.sh)
# makes tarnwick_<version>_amd64.deb from the install rules of every folder
# and the documents below.

find_program(TARNWICK_GZIP gzip)
if(TARNWICK_GZIP)
  # Debian keeps manual pages compressed, without a time stamp in the file.
  set(man_page ${CMAKE_BINARY_DIR}/docs/tarnwick.1.gz)
  add_custom_command(
    OUTPUT ${man_page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/docs
    COMMAND ${TARNWICK_GZIP} -9nc ${PROJECT_SOURCE_DIR}/docs/tarnwick.1 > ${man_page}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/tarnwick.1
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(tarnwick_man_page ALL DEPENDS ${man_page})
  install(FILES ${man_page} DESTINATION share/man/man1)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/docs/guide.md ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION share/doc/tarnwick)

set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Orvane)
set(CPACK_PACKAGE_CONTACT "Tarnwick team <dev@tarnwick.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "makes a Windows DLL usable from programs of the other bitness")
set(CPACK_PACKAGE_DESCRIPTION
  "From a Windows DLL's C header, Tarnwick generates and builds an out-of-process\n"
  "COM server that loads the real DLL, a wrapper DLL of the other bitness that\n"
  "exports the same functions and forwards every call through COM, the proxy and\n"
  "stub DLLs, and registration scripts. It drives the mingw-w64 cross compilers\n"
  "and widl, and the products are Windows PE files that also run under Wine.\n"
  "TarnwickGui is its Qt 5 front end.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tarnwick)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# The cross compilers and widl build the products; Wine's IDL files describe
# the COM base interfaces; Qt 5 runs TarnwickGui. Wine only runs the
# registration of option R.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libc6, libstdc++6, libgcc-s1, libqt5core5a, libqt5gui5, libqt5widgets5, mingw-w64, mingw-w64-tools, libwine-dev")
# zstd packs the cache of precompiled headers; without it there is none.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "wine64, wine, zstd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
