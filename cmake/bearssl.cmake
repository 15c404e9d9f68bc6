# sfx_bearssl: BearSSL (MIT), the library under the Linux layer's crypto
# (platform/posix/kernel/crypto.cpp: AES, SHA-1, HMAC), usable by tools/ too.
# The build for this machine links Debian's static libbearssl (libbearssl-dev);
# the portable stubs build it from Debian's source package (below).
if(WIN32)
  return()
endif()
if(NOT SFX_PORTABLE)
  find_library(SFX_BEARSSL_LIBRARY NAMES libbearssl.a REQUIRED)
  find_path(SFX_BEARSSL_INCLUDE bearssl.h REQUIRED)
  add_library(sfx_bearssl STATIC IMPORTED GLOBAL)
  set_target_properties(sfx_bearssl PROPERTIES IMPORTED_LOCATION ${SFX_BEARSSL_LIBRARY})
  target_include_directories(sfx_bearssl SYSTEM INTERFACE ${SFX_BEARSSL_INCLUDE})
endif()
