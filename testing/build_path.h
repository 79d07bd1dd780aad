// Paths into the build folder that tests, benchmarks and their fixtures are given at compile time.
// They are compiled relative to the build folder, and the folder is found again at run time, so
// that an object compiled in one clone of the tree is the same as in any other and the compiler
// cache serves a second clone. A definition NAME="<build>/x" becomes NAME=qem_build_path("x")
// (cmake/qem.cmake); this declaration reaches each unit through its precompiled headers or an
// -include of this file.
#pragma once

#ifdef __cplusplus
// The build folder joined with relative, lexically normal, with a trailing slash kept; the text
// lives as long as the program. The build folder is the nearest folder holding CMakeCache.txt
// above the library or program this code is linked into, else above the running program, else
// $QEM_BUILD_ROOT.
const char* qem_build_path(const char* relative);
#endif
