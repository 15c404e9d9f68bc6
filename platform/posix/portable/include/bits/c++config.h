// The C++ library's configuration, for building against musl with the
// compiler's own (glibc-configured) C++ headers: what those headers take
// from glibc alone is given in musl's terms, and the glibc-only calls they
// would make are turned off. Nothing here is glibc's code.
#ifndef SFX_PORTABLE_CXXCONFIG_H
#define SFX_PORTABLE_CXXCONFIG_H
#ifndef __GLIBC_PREREQ
#define __GLIBC_PREREQ(major, minor) 0
#endif
#include_next <bits/c++config.h>
#undef _GLIBCXX_USE_PTHREAD_COND_CLOCKWAIT
#undef _GLIBCXX_USE_PTHREAD_MUTEX_CLOCKLOCK
#undef _GLIBCXX_USE_PTHREAD_RWLOCK_CLOCKLOCK
#include <locale.h>
typedef locale_t __locale_t;
// The character class bits the headers' ctype masks name (never used to
// classify: the stub does not use the C++ locale).
#define SFX_ISBIT(bit) ((bit) < 8 ? ((1 << (bit)) << 8) : ((1 << (bit)) >> 8))
enum {
    _ISupper = SFX_ISBIT(0), _ISlower = SFX_ISBIT(1), _ISalpha = SFX_ISBIT(2), _ISdigit = SFX_ISBIT(3),
    _ISxdigit = SFX_ISBIT(4), _ISspace = SFX_ISBIT(5), _ISprint = SFX_ISBIT(6), _ISgraph = SFX_ISBIT(7),
    _ISblank = SFX_ISBIT(8), _IScntrl = SFX_ISBIT(9), _ISpunct = SFX_ISBIT(10), _ISalnum = SFX_ISBIT(11)
};
#undef SFX_ISBIT
#endif
