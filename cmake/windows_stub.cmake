# sfx.exe, the Windows extractor, built with the default build when
# mingw-w64 is installed: the same sources configured again with
# cmake/mingw-w64-x86_64.cmake in <build>/win32, as an external project.
# mksfx --windows finds it there (or beside mksfx once installed).
add_subdirectory(platform/win32/resource_script)

option(SFX_WINDOWS "Build the Windows extractor sfx.exe when mingw-w64 is installed" ON)
find_program(SFX_MINGW_CXX NAMES x86_64-w64-mingw32-g++-win32 x86_64-w64-mingw32-g++)
find_program(SFX_MINGW_WINDRES NAMES x86_64-w64-mingw32-windres)
if(SFX_WINDOWS AND SFX_MINGW_CXX AND SFX_MINGW_WINDRES)
  include(ExternalProject)
  set(SFX_WINDOWS_DIR ${CMAKE_BINARY_DIR}/win32)
  ExternalProject_Add(sfx_windows
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${SFX_WINDOWS_DIR}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
               -DCMAKE_BUILD_TYPE=MinSizeRel
               -DSFX_WERROR=${SFX_WERROR}
               -DSFX_WIN32_TESTS=${SFX_TESTS}
               -DSFX_RESOURCE_SCRIPT=$<TARGET_FILE:sfx_resource_script>
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    DEPENDS sfx_resource_script
    USES_TERMINAL_BUILD ON)
  set(SFX_WINDOWS_STUB ${SFX_WINDOWS_DIR}/bin/sfx.exe)
  message(STATUS "sfx.exe: built with ${SFX_MINGW_CXX}")
else()
  message(STATUS "sfx.exe: not built (mingw-w64 is not installed, or SFX_WINDOWS is off)")
endif()

# sfx.exe end to end under Wine, with the builder and the box driver.
if(SFX_TESTS AND TARGET sfx_windows)
  foreach(group archives prompts instance signed library)
    add_test(NAME sfx_exe_wine_${group}
             COMMAND bash ${CMAKE_SOURCE_DIR}/platform/win32/sfx_exe_test.sh ${group} ${SFX_WINDOWS_STUB}
                     ${SFX_WINDOWS_DIR}/bin/box_driver.exe ${SFX_WINDOWS_DIR}/planted/CTL3DV2.DLL
                     $<TARGET_FILE:mksfx> $<TARGET_FILE:sfx_resources>)
    set_tests_properties(sfx_exe_wine_${group} PROPERTIES LABELS wine TIMEOUT 600)
  endforeach()
endif()

# The installed package carries both stubs, where the installed mksfx looks.
# sfx.exe is data here (mksfx copies it; nothing runs it): mode 0644.
if(TARGET sfx_windows)
  install(FILES ${SFX_WINDOWS_STUB} DESTINATION ${SFX_INSTALL_STUBDIR})
endif()
