# The Linux stub that mksfx uses and the package ships. Where musl is
# installed (Debian's musl-tools), it is the portable one: the same sources
# configured again with cmake/musl-x86_64.cmake in <build>/portable, linked
# statically against musl, so an installer runs on any x86-64 Linux kernel
# with nothing else on the machine. The target is still `sfx` and the file
# <build>/shell/sfx, where mksfx finds it. Without musl, and in the sanitizer
# and fuzz builds, `sfx` is built here with the system's C library.
# The stub is built for size (the decoder keeps its -O2) in every build, so
# the one the tests run is the one the package ships. SFX_STUB is its path
# for tests.
option(SFX_PORTABLE_STUB "Build the Linux stub with musl, statically (no shared library), when musl is installed" ON)
set(SFX_PORTABLE_STUB_BUILT OFF)
if(NOT WIN32 AND NOT SFX_PORTABLE AND SFX_PORTABLE_STUB AND NOT SFX_SANITIZE AND NOT SFX_FUZZ
   AND CMAKE_SYSTEM_PROCESSOR STREQUAL x86_64)
  find_file(SFX_MUSL_SPECS_X86_64 musl-gcc.specs PATHS /usr/lib/x86_64-linux-musl NO_DEFAULT_PATH)
  find_program(SFX_HOST_GXX g++)
  if(SFX_MUSL_SPECS_X86_64 AND SFX_HOST_GXX AND SFX_BEARSSL_SOURCE_FOUND)
    include(ExternalProject)
    ExternalProject_Add(sfx
      SOURCE_DIR ${CMAKE_SOURCE_DIR}
      BINARY_DIR ${CMAKE_BINARY_DIR}/portable
      CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/musl-x86_64.cmake
                 -DCMAKE_BUILD_TYPE=MinSizeRel
                 -DSFX_BEARSSL_SOURCE=${SFX_BEARSSL_SOURCE}
                 -DSFX_WERROR=${SFX_WERROR}
                 -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${CMAKE_BINARY_DIR}/shell
      BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target sfx sfx_crypto_check
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/shell/sfx ${CMAKE_BINARY_DIR}/shell/sfx_crypto_check
      INSTALL_COMMAND ""
      USES_TERMINAL_BUILD ON)
    set(SFX_PORTABLE_STUB_BUILT ON)
    set(SFX_STUB ${CMAKE_BINARY_DIR}/shell/sfx)
    message(STATUS "sfx: the portable stub (musl, static)")
  else()
    message(STATUS "sfx: built with the system's C library (musl-tools, or BearSSL's sources in ${SFX_BEARSSL_SOURCE}, are not installed)")
  endif()
endif()
if(NOT SFX_PORTABLE_STUB_BUILT)
  set(SFX_STUB $<TARGET_FILE:sfx>)
endif()

# The stub for 64-bit ARM (mksfx --arch arm64), the same way with Debian's
# cross compiler and musl for arm64 (musl-dev:arm64, through multiarch),
# when both are installed: <build>/arm64/sfx-arm64, installed beside sfx.
# SFX_STUB_ARM64 is its path, empty when it is not built.
set(SFX_STUB_ARM64 "")
if(NOT WIN32 AND NOT SFX_PORTABLE AND SFX_PORTABLE_STUB AND NOT SFX_SANITIZE AND NOT SFX_FUZZ)
  find_file(SFX_MUSL_SPECS_AARCH64 musl-gcc.specs PATHS /usr/lib/aarch64-linux-musl NO_DEFAULT_PATH)
  find_program(SFX_AARCH64_GXX aarch64-linux-gnu-g++)
  if(SFX_MUSL_SPECS_AARCH64 AND SFX_AARCH64_GXX AND SFX_BEARSSL_SOURCE_FOUND)
    include(ExternalProject)
    ExternalProject_Add(sfx_arm64
      SOURCE_DIR ${CMAKE_SOURCE_DIR}
      BINARY_DIR ${CMAKE_BINARY_DIR}/portable-arm64
      CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/musl-aarch64.cmake
                 -DCMAKE_BUILD_TYPE=MinSizeRel
                 -DSFX_BEARSSL_SOURCE=${SFX_BEARSSL_SOURCE}
                 -DSFX_WERROR=${SFX_WERROR}
                 -DSFX_STUB_NAME=sfx-arm64
                 -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${CMAKE_BINARY_DIR}/arm64
      BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target sfx sfx_crypto_check
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/arm64/sfx-arm64 ${CMAKE_BINARY_DIR}/arm64/sfx_crypto_check
      INSTALL_COMMAND ""
      USES_TERMINAL_BUILD ON)
    set(SFX_STUB_ARM64 ${CMAKE_BINARY_DIR}/arm64/sfx-arm64)
    message(STATUS "sfx-arm64: the portable stub for arm64 (musl, static)")
  else()
    message(STATUS "sfx-arm64: not built (g++-aarch64-linux-gnu, musl-dev:arm64 or BearSSL's sources are not installed)")
  endif()
endif()
