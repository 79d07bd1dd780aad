/* A C caller of pelmozip2.so: one archive operation per run, results on standard output.
 *   zip_client STAGE list ZIP
 *   zip_client STAGE extract ZIP OUTDIR [PASSWORD]     each entry to OUTDIR/<index>
 *   zip_client STAGE add ZIP NAME FILE LEVEL [PASSWORD|-] [READYFILE]
 *   zip_client STAGE addtext ZIP NAME TEXT             through a PelmoInput_C
 *   zip_client STAGE remove ZIP INDEX...
 *   zip_client STAGE rename ZIP INDEX NAME
 *   zip_client STAGE copy SOURCE INDEX TARGET [NAME]
 *   zip_client STAGE touch ZIP                          open in mode 1 and close */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tender/libs/util/pelmo_c.h"

static ZipHandle (*createZip)(void);

static void writeToFile(void* context, const char* data, int length) {
  fwrite(data, 1, (size_t)length, (FILE*)context);
}
static const void* const fileOutput[4] = {(const void*)writeToFile, NULL, NULL, NULL};

static const char* text;
static unsigned textSize(void* object) {
  (void)object;
  return (unsigned)strlen(text);
}
static unsigned textRead(void* object, unsigned offset, void* buffer, unsigned length) {
  unsigned size = (unsigned)strlen(text);
  (void)object;
  if (offset >= size) return 0;
  if (length > size - offset) length = size - offset;
  memcpy(buffer, text + offset, length);
  return length;
}
static const void* const textInput[4] = {(const void*)textSize, (const void*)textRead, NULL, NULL};

static ZipHandle openZip(const char* path, int mode) {
  ZipHandle z = createZip();
  if (!z.object) exit(3);
  z.fns->addRef(z.object);
  if (z.fns->open(z.object, path, mode) != 0) {
    printf("open failed\n");
    exit(1);
  }
  return z;
}

static void done(ZipHandle z) {
  z.fns->close(z.object);
  z.fns->release(z.object);
}

int main(int argc, char** argv) {
  char path[4096];
  void* lib;
  ZipHandle z;
  const char* op;
  int i, rc = 0;
  if (argc < 4) {
    fprintf(stderr, "usage: %s STAGE OPERATION ZIP ...\n", argv[0]);
    return 2;
  }
  snprintf(path, sizeof path, "%s/pelmozip2.so", argv[1]);
  lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  *(void**)(&createZip) = dlsym(lib, "pelmoCreateZip");
  op = argv[2];
  if (strcmp(op, "list") == 0) {
    z = openZip(argv[3], 2);
    for (i = 0; i < z.fns->getEntryCount(z.object); ++i) {
      ZipEntryInfo info;
      const char* name = z.fns->getEntryInfo(z.object, i, &info);
      printf("%d\t%s\t%u\t%08x\n", i, name ? name : "(null)", info.uncompressedSize, info.crc32);
    }
    done(z);
  } else if (strcmp(op, "extract") == 0 && argc >= 5) {
    z = openZip(argv[3], 2);
    for (i = 0; i < z.fns->getEntryCount(z.object); ++i) {
      FILE* out;
      snprintf(path, sizeof path, "%s/%d", argv[4], i);
      out = fopen(path, "wb");
      if (!out) return 2;
      printf("%d %d\n", i,
             z.fns->extract(z.object, out, fileOutput, i, NULL, NULL, argc > 5 ? argv[5] : NULL));
      fclose(out);
    }
    done(z);
  } else if (strcmp(op, "add") == 0 && argc >= 7) {
    z = openZip(argv[3], -1);
    rc = z.fns->addFile(z.object, argv[5], argv[4], NULL, NULL, atoi(argv[6]),
                        argc > 7 && strcmp(argv[7], "-") != 0 ? argv[7] : NULL);
    if (argc > 8) { /* the killing test waits for this file before it starts its clock */
      FILE* ready = fopen(argv[8], "w");
      if (ready) fclose(ready);
    }
    printf("add %d\n", rc);
    done(z);
  } else if (strcmp(op, "addtext") == 0 && argc >= 6) {
    DateTime t = {8, 7, 6, 5, 4, 2023};
    z = openZip(argv[3], -1);
    text = argv[5];
    rc = z.fns->addNewFile(z.object, NULL, textInput, argv[4], t, 6, NULL);
    printf("add %d\n", rc);
    done(z);
  } else if (strcmp(op, "remove") == 0) {
    int indexes[64], n = 0;
    z = openZip(argv[3], 1);
    for (i = 4; i < argc && n < 64; ++i) indexes[n++] = atoi(argv[i]);
    z.fns->removeEntries(z.object, indexes, n, NULL, NULL);
    done(z);
  } else if (strcmp(op, "rename") == 0 && argc >= 6) {
    z = openZip(argv[3], 1);
    rc = z.fns->renameEntry(z.object, atoi(argv[4]), argv[5], NULL, NULL);
    printf("rename %d\n", rc);
    done(z);
  } else if (strcmp(op, "copy") == 0 && argc >= 6) {
    ZipHandle source = openZip(argv[3], 2);
    z = openZip(argv[5], -1);
    rc = z.fns->copyEntry(z.object, source.object, atoi(argv[4]), argc > 6 ? argv[6] : NULL, NULL, NULL);
    printf("copy %d\n", rc);
    done(z);
    done(source);
  } else if (strcmp(op, "touch") == 0) {
    z = openZip(argv[3], 1);
    done(z);
  } else {
    fprintf(stderr, "unknown operation %s\n", op);
    return 2;
  }
  return rc == 0 ? 0 : 1;
}
