#pragma once
// OXA_NONBLOCKING marks a function that runs on the audio thread: it must not
// allocate, lock, wait or touch files. Under clang 20 and later it is the
// `nonblocking` attribute, which RealtimeSanitizer checks at run time; other
// compilers see nothing. It goes after the parameter list:
//     void process(float* left, float* right, int frames) noexcept OXA_NONBLOCKING;
#if defined(__clang__) && defined(__has_feature)
#  if __clang_major__ >= 20
#    define OXA_NONBLOCKING [[clang::nonblocking]]
#  endif
#endif
#ifndef OXA_NONBLOCKING
#  define OXA_NONBLOCKING
#endif
