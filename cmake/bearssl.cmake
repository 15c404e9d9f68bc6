# sfx_bearssl: BearSSL (MIT), the library under the Linux layer's crypto
# (platform/posix/kernel/crypto.cpp: AES, SHA-1, HMAC; the PBKDF2 loop over
# its HMAC is format/pbkdf2.h), usable by tools/ too.
# The build for this machine links Debian's static libbearssl (libbearssl-dev).
# The portable stubs cannot: that is a glibc build (it calls __memcpy_chk),
# so they compile BearSSL's own sources with musl, from Debian's source
# package of the same version, which scripts/setup.sh unpacks in
# SFX_BEARSSL_SOURCE; of it, only what the layer calls.
if(WIN32)
  return()
endif()
set(SFX_BEARSSL_SOURCE /usr/src/bearssl CACHE PATH "BearSSL's sources (Debian's source package), built for the portable stubs")
if(EXISTS ${SFX_BEARSSL_SOURCE}/src/inner.h AND EXISTS ${SFX_BEARSSL_SOURCE}/inc/bearssl.h)
  set(SFX_BEARSSL_SOURCE_FOUND ON)
else()
  set(SFX_BEARSSL_SOURCE_FOUND OFF)
endif()

if(SFX_PORTABLE)
  if(NOT SFX_BEARSSL_SOURCE_FOUND)
    message(FATAL_ERROR "BearSSL's sources are not in ${SFX_BEARSSL_SOURCE} (scripts/setup.sh unpacks them there)")
  endif()
  # AES (the constant-time 64-bit code and AES-NI, through the CBC
  # encryption classes), HMAC, SHA-1 and the byte-order helpers they use.
  set(sources symcipher/aes_ct64.c symcipher/aes_ct64_enc.c symcipher/aes_ct64_cbcenc.c symcipher/aes_x86ni.c
              symcipher/aes_x86ni_cbcenc.c mac/hmac.c hash/sha1.c codec/dec32be.c codec/enc32be.c codec/dec32le.c
              codec/enc32le.c)
  list(TRANSFORM sources PREPEND ${SFX_BEARSSL_SOURCE}/src/)
  add_library(sfx_bearssl STATIC ${sources})
  target_include_directories(sfx_bearssl SYSTEM PUBLIC ${SFX_BEARSSL_SOURCE}/inc PRIVATE ${SFX_BEARSSL_SOURCE}/src)
  # Its code as its authors keep it: their warnings are not ours to fix.
  target_compile_options(sfx_bearssl PRIVATE -w)
else()
  find_library(SFX_BEARSSL_LIBRARY NAMES libbearssl.a REQUIRED)
  find_path(SFX_BEARSSL_INCLUDE bearssl.h REQUIRED)
  add_library(sfx_bearssl STATIC IMPORTED GLOBAL)
  set_target_properties(sfx_bearssl PROPERTIES IMPORTED_LOCATION ${SFX_BEARSSL_LIBRARY})
  target_include_directories(sfx_bearssl SYSTEM INTERFACE ${SFX_BEARSSL_INCLUDE})
endif()
