/* A C caller of pelmocs2.so: loads it with dlopen, parses certificate files and prints the
 * offsets of their parts; "leak" keeps the first certificate unreleased. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tender/libs/util/pelmo_c.h"

static unsigned char* readAll(const char* path, long* size) {
  FILE* f = fopen(path, "rb");
  unsigned char* data;
  if (!f) return NULL;
  fseek(f, 0, SEEK_END);
  *size = ftell(f);
  fseek(f, 0, SEEK_SET);
  data = malloc(*size > 0 ? (size_t)*size : 1);
  if (fread(data, 1, (size_t)*size, f) != (size_t)*size) *size = 0;
  fclose(f);
  return data;
}

int main(int argc, char** argv) {
  char path[4096];
  void* lib;
  CertHandle (*parse)(PelmoBuffer_C);
  static const int parts[] = {2, 9, 10, 11, 13, 14, 16};
  int i, leak;
  if (argc < 4) {
    fprintf(stderr, "usage: %s STAGE_DIR release|leak FILE...\n", argv[0]);
    return 2;
  }
  snprintf(path, sizeof path, "%s/pelmocs2.so", argv[1]);
  lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  *(void**)(&parse) = dlsym(lib, "pelmoParseCert");
  leak = strcmp(argv[2], "leak") == 0;
  for (i = 3; i < argc; ++i) {
    long size = 0;
    unsigned char* data = readAll(argv[i], &size);
    PelmoBuffer_C in;
    CertHandle h;
    PelmoBuffer_C whole;
    size_t k;
    in.data = data;
    in.length = (uint32_t)size;
    h = parse(in);
    if (!h.object) {
      printf("%s: null\n", argv[i]);
      free(data);
      continue;
    }
    whole = h.functions->getBuffer(h.object, 12);
    printf("%s:", argv[i]);
    for (k = 0; k < sizeof parts / sizeof parts[0]; ++k) {
      PelmoBuffer_C b = h.functions->getBuffer(h.object, parts[k]);
      printf(" %d=%ld+%u", parts[k], b.data ? (long)(b.data - whole.data) : -1L, b.length);
    }
    printf("\n");
    /* A fresh handle starts at 0, so the release matching the last add-reference destroys it. */
    h.functions->addRef(h.object);
    h.functions->addRef(h.object);
    h.functions->release(h.object);
    if (!(leak && i == 3)) h.functions->release(h.object);
    free(data);
  }
  fflush(stdout);
  return 0;
}
