# The installed layout: the programs in bin/, the extractor stub in
# lib/sfxkit/, where the installed mksfx looks for it.
include(GNUInstallDirs)
set(SFX_INSTALL_STUBDIR "lib/sfxkit" CACHE STRING "Where the extractor stub is installed (relative to the prefix)")

# A program that goes to users. Outside sanitizer builds it is stripped in the
# build tree already, its debug information kept apart in <program>.debug
# (found by debuggers through the debug link), so neither the program nor its
# package carries build paths (nor the compilers' .comment notes).
# Installed to `destination`.
#   sfx_ship(<target> <destination>)
function(sfx_ship target destination)
  if(NOT SFX_SANITIZE AND CMAKE_OBJCOPY)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
      COMMAND ${CMAKE_OBJCOPY} --strip-all --remove-section=.comment
              --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
      VERBATIM)
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${destination})
endfunction()
