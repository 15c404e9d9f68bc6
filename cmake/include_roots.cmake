# Include boundaries. Every include in the project is written from the top
# folder ("format/sfx_layout.h"), but no library sees the top folder itself:
# each gets an include root of its own in the build tree that holds links to
# exactly the folders (or single headers) it owns. A library sees its own
# root and the roots of the libraries it links, so an include of a folder it
# does not link fails to compile.
#
#   sfx_include_root(<target> <PUBLIC|INTERFACE|PRIVATE> <path>...)
function(sfx_include_root target scope)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
  foreach(path IN LISTS ARGN)
    set(link ${root}/${path})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${link})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${link} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# A gtest executable from sources in the current folder, linked with `libs`.
#   sfx_gtest(<name> SOURCES <file>... LIBS <lib>... [PROPERTIES ...])
function(sfx_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main)
  if(T_PROPERTIES)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${T_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
