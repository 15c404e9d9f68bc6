# The Debian package: `cpack -G DEB` in a build folder makes
# sfxkit_<version>_<arch>.deb from what `cmake --install` puts in place.
# Its dependencies are worked out from the programs (dpkg-shlibdeps).
# scripts/package_test.sh checks it, with lintian where that is installed.
install(FILES README.md docs/mksfx.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The documents Debian asks for, made in <build>/package from
# cmake/debian/: the copyright file (machine-readable; its Zlib licence is
# the LICENSE file's text), the changelog (gzip -9n: no name, no time, so
# the same bytes each build) and the manual pages.
set(sfx_package_dir ${CMAKE_BINARY_DIR}/package)
set(sfx_debian_dir ${CMAKE_SOURCE_DIR}/cmake/debian)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/LICENSE ${sfx_debian_dir}/copyright.in ${sfx_debian_dir}/changelog)
file(READ ${CMAKE_SOURCE_DIR}/LICENSE sfx_license_text)
# Without the copyright line (it is in the Files paragraph), each line
# indented one space, an empty one written " .".
string(REGEX REPLACE "^[^\n]*\n\n" "" sfx_license_text "${sfx_license_text}")
string(REGEX REPLACE "\n+$" "" sfx_license_text "${sfx_license_text}")
string(REPLACE "\n\n" "\n.\n" sfx_license_text "${sfx_license_text}")
string(REPLACE "\n" "\n " sfx_license_text " ${sfx_license_text}")
file(READ ${sfx_debian_dir}/copyright.in sfx_copyright)
string(REPLACE "@SFXKIT_LICENSE_TEXT@" "${sfx_license_text}" sfx_copyright "${sfx_copyright}")
file(WRITE ${sfx_package_dir}/copyright "${sfx_copyright}")

find_program(SFX_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${sfx_package_dir}/changelog.gz
  COMMAND ${SFX_GZIP} -9n -c ${sfx_debian_dir}/changelog > ${sfx_package_dir}/changelog.gz
  DEPENDS ${sfx_debian_dir}/changelog
  VERBATIM)

# The manual pages are written by help2man from what the programs print for
# --help and --version, so they say what the programs do: mksfx(1), and
# sfxkit-installer(7) for the options and exit statuses of every installer
# mksfx makes (the stub run as "installer", the name its usage line shows).
find_program(SFX_HELP2MAN help2man)
set(sfx_manuals "")
if(SFX_HELP2MAN)
  # The pages are dated by the changelog's newest entry, not by the build.
  file(STRINGS ${sfx_debian_dir}/changelog sfx_release_line REGEX "^ -- " LIMIT_COUNT 1)
  string(REGEX REPLACE "^ -- .*>  " "" sfx_release_date "${sfx_release_line}")
  execute_process(COMMAND date -u -d "${sfx_release_date}" +%s
                  OUTPUT_VARIABLE sfx_release_epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(sfx_man_page ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${sfx_release_epoch}
                   ${CMAKE_COMMAND} -DHELP2MAN=${SFX_HELP2MAN} -DGZIP=${SFX_GZIP}
                   "-DSOURCE=sfxkit ${PROJECT_VERSION}")
  add_custom_command(OUTPUT ${sfx_package_dir}/mksfx.1.gz
    COMMAND ${sfx_man_page} -DPROGRAM=$<TARGET_FILE:mksfx> -DPAGE=mksfx -DSECTION=1
            "-DSUMMARY=build self-extracting ZIP archives"
            -DOUTPUT=${sfx_package_dir}/mksfx.1.gz -P ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
    DEPENDS mksfx ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake ${sfx_debian_dir}/changelog
    VERBATIM)
  add_custom_command(OUTPUT ${sfx_package_dir}/sfxkit-installer.7.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${SFX_STUB} ${sfx_package_dir}/installer
    COMMAND ${sfx_man_page} -DPROGRAM=${sfx_package_dir}/installer -DPAGE=sfxkit-installer -DSECTION=7
            "-DSUMMARY=the options and exit statuses of an installer made by mksfx"
            -DOUTPUT=${sfx_package_dir}/sfxkit-installer.7.gz -P ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
    DEPENDS sfx ${SFX_STUB} ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake ${sfx_debian_dir}/changelog
    VERBATIM)
  list(APPEND sfx_manuals ${sfx_package_dir}/mksfx.1.gz ${sfx_package_dir}/sfxkit-installer.7.gz)
  install(FILES ${sfx_package_dir}/mksfx.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${sfx_package_dir}/sfxkit-installer.7.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man7)
else()
  message(STATUS "manual pages: not made (help2man is not installed)")
endif()
add_custom_target(sfx_package_documents ALL DEPENDS ${sfx_package_dir}/changelog.gz ${sfx_manuals})
install(FILES ${sfx_package_dir}/copyright ${sfx_package_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# What lintian is told to let pass, each with the reason beside it: one
# file of cmake/debian/lintian-overrides for each stub this build makes
# (an override of a file not in the package would go unused).
set(sfx_overrides "")
foreach(stub sfx sfx-arm64)
  if((stub STREQUAL sfx AND SFX_PORTABLE_STUB_BUILT) OR (stub STREQUAL sfx-arm64 AND SFX_STUB_ARM64))
    file(READ ${sfx_debian_dir}/lintian-overrides/${stub} sfx_stub_overrides)
    string(APPEND sfx_overrides "${sfx_stub_overrides}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sfx_debian_dir}/lintian-overrides/${stub})
  endif()
endforeach()
if(sfx_overrides)
  file(WRITE ${sfx_package_dir}/lintian-overrides/sfxkit "${sfx_overrides}")
  install(FILES ${sfx_package_dir}/lintian-overrides/sfxkit DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)
endif()

# Every file root's, 0644 or 0755 (programs), folders 0755.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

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
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
