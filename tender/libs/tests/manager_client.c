/* A plain C caller of a pelmocs2.so given by path (a private installation whose Data folder
 * holds the built-in list): runs the chain check of a certificate file at a time and prints one
 * line per chain element and the validity model; with a fourth argument, the revocation-list
 * directory, the list fields too. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tender/libs/util/pelmo_c.h"

static int showCrl = 0;

static void element(void* context, void* certObject, const CertFunctions* certTable, const CertCheckResult* r,
                    void* crlObject, const CertFunctions* crlTable, void* ocspObject, const CertFunctions* ocspTable) {
  (void)context; (void)crlObject; (void)crlTable; (void)ocspObject; (void)ocspTable;
  EncodedString cn = {0, 0, 0};
  if (certObject) cn = certTable->encodedString(certObject, 3);
  printf("%.*s nv=%d rnt=%d weak=%d", cn.length, cn.text ? (const char*)cn.text : "", r->notValidAtTime,
         r->rootNotTrusted, r->weakHash);
  if (showCrl)
    printf(" nocrl=%d out=%d rev=%04u%02u%02u%02u%02u%02u", r->noUsableCrl, r->crlOutdated, r->revocationDate.year,
           r->revocationDate.month, r->revocationDate.day, r->revocationDate.hour, r->revocationDate.minute,
           r->revocationDate.second);
  printf("\n");
}

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    printf("dlopen: %s\n", dlerror());
    return 2;
  }
  CertHandle (*parse)(PelmoBuffer_C) = (CertHandle(*)(PelmoBuffer_C))dlsym(lib, "pelmoParseCert");
  CertManagerHandle (*manager)(void) = (CertManagerHandle(*)(void))dlsym(lib, "pelmoGetCertManager");
  if (!parse || !manager) return 2;
  FILE* f = fopen(argv[3], "rb");
  if (!f) return 2;
  static unsigned char der[65536];
  const size_t n = fread(der, 1, sizeof der, f);
  fclose(f);
  PelmoBuffer_C b = {der, (uint32_t)n};
  CertHandle cert = parse(b);
  if (!cert.object) return 3;
  cert.functions->addRef(cert.object);
  DateTime t = {0, 0, 0, 0, 0, 0};
  unsigned y, mo, d, h, mi, s;
  if (sscanf(argv[2], "%4u%2u%2u%2u%2u%2u", &y, &mo, &d, &h, &mi, &s) == 6) {
    t.year = (uint16_t)y, t.month = (uint16_t)mo, t.day = (uint8_t)d, t.hour = (uint8_t)h, t.minute = (uint8_t)mi,
    t.second = (uint8_t)s;
  }
  if (argc > 4) {
    void (*setCrlPath)(const char*) = (void (*)(const char*))dlsym(lib, "pelmoSetCrlPath");
    if (!setCrlPath) return 2;
    setCrlPath(argv[4]);
    showCrl = 1;
  }
  CertManagerHandle m = manager();
  printf("stores=%u trust=%d\n", m.functions->storeCount(m.object), m.functions->trustOf(m.object, cert.object, cert.functions));
  const int model = m.functions->checkChain(m.object, NULL, element, cert.object, cert.functions, t);
  printf("model=%d\n", model);
  cert.functions->release(cert.object);
  return 0;
}
