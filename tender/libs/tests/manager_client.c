/* A plain C caller of a pelmocs2.so given by path (a private installation whose Data folder
 * holds the built-in list): runs the chain check of a certificate file at a time and prints one
 * line per chain element and the validity model; with a fourth argument, the revocation-list
 * directory, the list fields too (and the list signer's serial when the directory is given as
 * "+DIR").
 * With the time "ocsp" the fourth argument lists OCSP checks as clock offsets in seconds
 * ("0,600,601"; "p" first: without a result block, only whether a responder is known); each
 * prints a line, then the chain check at time 0 shows the cached answers.
 * With the time "attr" it looks up the certificate's attribute certificate and prints its value
 * and length.
 * Arguments "--store=PATH" (anywhere) add ZIP stores before the manager is made, "--ms" the
 * Windows store (flags 8, whatever the texts). */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "tender/libs/util/pelmo_c.h"

static int showCrl = 0;
static int showOcsp = 0;
static int showSigner = 0;

/* The libraries' clock (see tender/libs/util/date_time.cpp): frozen at the start, moved by the
 * OCSP offsets, so a check lands exactly on the cache's 600 seconds. */
static long long clockBase = 0, clockOffset = 0;
__attribute__((visibility("default"))) long long pelmoTestClock(void) { return clockBase + clockOffset; }

struct Collected {
  char bytes[8192];
  int length;
  int calls;
};
static void collect(void* context, const char* data, int length) {
  struct Collected* c = (struct Collected*)context;
  ++c->calls;
  if (data && length > 0 && c->length + length <= (int)sizeof c->bytes) memcpy(c->bytes + c->length, data, (size_t)length), c->length += length;
}
static const void* const collectFunctions[] = {(const void*)&collect, 0, 0, 0};

static long long relative(DateTime t) {
  struct tm tm;
  memset(&tm, 0, sizeof tm);
  if (!t.year) return -1;
  tm.tm_year = t.year - 1900, tm.tm_mon = t.month - 1, tm.tm_mday = t.day, tm.tm_hour = t.hour, tm.tm_min = t.minute,
  tm.tm_sec = t.second;
  return (long long)timegm(&tm) - clockBase;
}

static void commonName(void* object, const CertFunctions* table, EncodedString* cn) {
  cn->text = 0, cn->length = 0, cn->asnType = 0;
  if (object) *cn = table->encodedString(object, 3);
}

static void element(void* context, void* certObject, const CertFunctions* certTable, const CertCheckResult* r,
                    void* crlObject, const CertFunctions* crlTable, void* ocspObject, const CertFunctions* ocspTable) {
  (void)context;
  EncodedString cn;
  commonName(certObject, certTable, &cn);
  printf("%.*s nv=%d rnt=%d weak=%d", cn.length, cn.text ? (const char*)cn.text : "", r->notValidAtTime,
         r->rootNotTrusted, r->weakHash);
  if (showCrl)
    printf(" nocrl=%d out=%d rev=%04u%02u%02u%02u%02u%02u", r->noUsableCrl, r->crlOutdated, r->revocationDate.year,
           r->revocationDate.month, r->revocationDate.day, r->revocationDate.hour, r->revocationDate.minute,
           r->revocationDate.second);
  if (showSigner) {
    printf(" signer=");
    if (crlObject) {
      const PelmoBuffer_C serial = crlTable->getBuffer(crlObject, 9);
      for (uint32_t i = 0; i < serial.length; ++i) printf("%02X", serial.data[i]);
    }
  }
  if (showOcsp) {
    EncodedString responder;
    commonName(ocspObject, ocspTable, &responder);
    printf(" ocsp=%d/%d/%d responder=%.*s", r->ocsp.decoded, r->ocsp.certStatus, r->ocsp.untrusted, responder.length,
           responder.text ? (const char*)responder.text : "");
  }
  printf("\n");
}

int main(int argc, char** argv) {
  const char* zipStores[8];
  int zipCount = 0, kept = 1, ms = 0;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--ms") == 0) ms = 1;
    else if (strncmp(argv[i], "--store=", 8) == 0 && zipCount < 8) zipStores[zipCount++] = argv[i] + 8;
    else argv[kept++] = argv[i];
  }
  argc = kept;
  if (argc < 4) return 2;
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    printf("dlopen: %s\n", dlerror());
    return 2;
  }
  void (*addStore)(const char*, const char*, int) = (void (*)(const char*, const char*, int))dlsym(lib, "pelmoAddCertStore");
  if (!addStore) return 2;
  for (int i = 0; i < zipCount; ++i) addStore(zipStores[i], "zip", 0);
  if (ms) addStore("no/such/archive.zip", "ignored", 8);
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
  clockBase = (long long)time(NULL);
  if (strcmp(argv[2], "attr") == 0) {
    CertManagerHandle m = manager();
    static struct Collected value, whole;
    const int type = m.functions->findAttributeCert(m.object, cert.object, cert.functions, &value, collectFunctions,
                                                    &whole, collectFunctions);
    printf("attr type=%d value=%.*s calls=%d/%d bytes=%d\n", type, value.length, value.bytes, value.calls, whole.calls,
           whole.length);
    cert.functions->release(cert.object);
    return 0;
  }
  if (strcmp(argv[2], "ocsp") == 0) {
    if (argc < 5) return 2;
    CertManagerHandle m = manager();
    const char* p = argv[4];
    while (*p) {
      const int probe = *p == 'p';
      if (probe) ++p;
      clockOffset = strtoll(p, (char**)&p, 10);
      if (*p == ',') ++p;
      OcspResult r;
      CertHandle responder = {0, 0};
      memset(&r, 0, sizeof r);
      const int rc = m.functions->checkOcsp(m.object, cert.object, cert.functions, probe ? NULL : &r, &responder);
      EncodedString cn;
      commonName(responder.object, responder.functions, &cn);
      printf("at=%lld rc=%d decoded=%d response=%d status=%d untrusted=%d checked=%lld revoked=%04u%02u%02u%02u%02u%02u "
             "responder=%.*s\n",
             clockOffset, rc, r.decoded, r.responseStatus, r.certStatus, r.untrusted, relative(r.checkTime),
             r.revocationTime.year, r.revocationTime.month, r.revocationTime.day, r.revocationTime.hour,
             r.revocationTime.minute, r.revocationTime.second, cn.length, cn.text ? (const char*)cn.text : "");
    }
    showOcsp = 1;
    DateTime zero = {0, 0, 0, 0, 0, 0};
    printf("model=%d\n", m.functions->checkChain(m.object, NULL, element, cert.object, cert.functions, zero));
    cert.functions->release(cert.object);
    return 0;
  }
  if (argc > 4) {
    void (*setCrlPath)(const char*) = (void (*)(const char*))dlsym(lib, "pelmoSetCrlPath");
    if (!setCrlPath) return 2;
    showSigner = argv[4][0] == '+';
    setCrlPath(argv[4] + showSigner);
    showCrl = 1;
  }
  CertManagerHandle m = manager();
  printf("stores=%u trust=%d\n", m.functions->storeCount(m.object), m.functions->trustOf(m.object, cert.object, cert.functions));
  const int model = m.functions->checkChain(m.object, NULL, element, cert.object, cert.functions, t);
  printf("model=%d\n", model);
  cert.functions->release(cert.object);
  return 0;
}
