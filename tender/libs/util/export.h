// The mark of a tendering library's exported C function (the libraries build hidden).
#pragma once

#define PELMO_EXPORT extern "C" __attribute__((visibility("default")))
