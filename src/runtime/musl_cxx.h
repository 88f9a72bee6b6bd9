// Read before every source of the static Linux modules (-include): the
// compiler's C++ headers are configured for the GNU C library; over musl's C
// headers they need these two names of it. The module uses no locale-aware
// part of the C++ library.
#pragma once
#include <locale.h>

#ifndef __GLIBC_PREREQ
#define __GLIBC_PREREQ(major, minor) 0
#endif
#ifdef __cplusplus
typedef locale_t __locale_t;
#endif

// Every template the module uses is made in its own objects: nothing is left
// to the C++ library's binary, which is not linked.
#ifdef __cplusplus
#include <bits/c++config.h>
#undef _GLIBCXX_EXTERN_TEMPLATE
#define _GLIBCXX_EXTERN_TEMPLATE 0
#endif
