# The portable Linux stub for 64-bit ARM: Debian's cross compiler
# (g++-aarch64-linux-gnu) with musl for arm64 (musl-dev:arm64, through
# multiarch), linked statically; see cmake/musl-x86_64.cmake.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/musl-aarch64.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(SFX_PORTABLE ON)
set(SFX_MUSL_TRIPLE aarch64-linux-musl)
set(SFX_GNU_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/musl_common.cmake)
