# The Debian package: `cpack -G DEB` in a build folder makes
# sfxkit_<version>_<arch>.deb from what `cmake --install` puts in place.
# Its dependencies are worked out from the programs (dpkg-shlibdeps).
install(FILES README.md docs/mksfx.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME sfxkit)
set(CPACK_PACKAGE_VENDOR sfxkit)
set(CPACK_PACKAGE_CONTACT "sfxkit <dev@sfxkit.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-extracting ZIP archives with a terminal progress dialog")
set(CPACK_PACKAGE_DESCRIPTION
    "mksfx builds self-extracting archives from a folder or a ZIP file: one\n\
program file that carries the archive and, when run, shows a progress dialog\n\
in the terminal (or lines of text through a pipe), asks what the archive's\n\
options call for, writes and verifies every entry and may start a program\n\
that came out of it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
