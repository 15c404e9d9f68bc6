# The portable Linux stub: the system's compiler with musl's C library
# (Debian's musl-tools), linked statically, so the stub needs no shared
# library at all. The C++ headers are the compiler's own; the shim folder
# platform/posix/portable/include fills in what they take from glibc.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/musl-x86_64.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SFX_PORTABLE ON)
set(SFX_MUSL_TRIPLE x86_64-linux-musl)
set(SFX_GNU_TRIPLE x86_64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/musl_common.cmake)
