/* The card library's C interface (pelmocard2): 22 Pelmo_ functions with 32-bit results. This
   header compiles as C. */
#ifndef PELMO_CARD_H
#define PELMO_CARD_H

#include <stdint.h>

#include "tender/libs/util/pelmo_c.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What Pelmo_getTerminalInfo fills: 488 bytes, 32-bit fields little-endian. */
typedef struct PelmoTerminalInfo {
  int32_t pinPad;                /* 1 when the reader has a PIN pad */
  /* Starts at byte 4, straight after pinPad; ProcessMgr::getTerminalInfo writes the 128 bytes
     there by offset, so this field can't move alone. */
  uint8_t cardInfo[128];         /* the card profile's card information; zero without a card */
  int32_t interfaceKind;         /* 1 CT-API, 2 PC/SC */
  char manufacturerName[32];
  char terminalTypeName[32];
  char softwareVersionName[32];
  /* Bytes 232 to 487. The 4 + 128 + 4 + 3 * 32 + 256 bytes give the 488 that
     ProcessMgr::getTerminalInfo clears, so a changed size must be changed there too. */
  char name[256];                /* the PC/SC reader name */
} PelmoTerminalInfo;

/* ProcessMgr::openTerminal answers 0 when nothing could be opened, so 0 stands for no terminal. */
typedef int32_t PelmoHandle;

int32_t Pelmo_init(void);
int32_t Pelmo_exit(void);
/* ProcessMgr::enableInterface counts differently from interfaceKind above: 0 loads the CT
   terminals and 1 creates the PC/SC ones. */
int32_t Pelmo_enableInterface(int32_t kind);
int32_t Pelmo_getTerminalNumber(void);
PelmoHandle Pelmo_openTerminal(int32_t number);
int32_t Pelmo_closeTerminal(PelmoHandle handle);
int32_t Pelmo_getTerminalInfo(PelmoHandle handle, PelmoTerminalInfo* info);
int32_t Pelmo_verifyPin(PelmoHandle handle, const char* pin, int32_t pinType);
int32_t Pelmo_changePin(PelmoHandle handle, const char* oldPin, const char* newPin, int32_t pinType);
int32_t Pelmo_reactivatePin(PelmoHandle handle, const char* pin, int32_t pinType);
/* ProcessMgr::activateCard accepts a transport PIN of 5 to 8 characters, while the new PIN needs 6
   to 8. */
int32_t Pelmo_activateCard(PelmoHandle handle, const char* transportPin, const char* newPin,
                           int32_t pinType);
int32_t Pelmo_readFBZ(PelmoHandle handle, int32_t pinType);
int32_t Pelmo_readCertificate(PelmoHandle handle, PelmoOutput_C output, int32_t type);
int32_t Pelmo_signData(PelmoHandle handle, const char* pin, PelmoBuffer_C data, PelmoOutput_C output);
int32_t Pelmo_decryptData(PelmoHandle handle, const char* pin, PelmoBuffer_C data,
                          PelmoOutput_C output);
int32_t Pelmo_internalAuthenticate(PelmoHandle handle, const char* pin, PelmoBuffer_C data,
                                   PelmoOutput_C output);
int32_t Pelmo_initMassSign(PelmoHandle handle, const char* pin);
/* Belongs between Pelmo_initMassSign and Pelmo_stopMassSign. ProcessMgr::massRun doesn't check the
   card again, since on a PC/SC reader that check resets the card. */
int32_t Pelmo_calculateMassSignature(PelmoHandle handle, const uint8_t* input, int32_t inputLength,
                                     uint8_t* output, int32_t* outputLength);
int32_t Pelmo_stopMassSign(PelmoHandle handle, int32_t* count);
int32_t Pelmo_initMassDecrypt(PelmoHandle handle, const char* pin);
int32_t Pelmo_calculateMassDecryption(PelmoHandle handle, const uint8_t* input, int32_t inputLength,
                                      uint8_t* output, int32_t* outputLength);
int32_t Pelmo_stopMassDecrypt(PelmoHandle handle, int32_t* count);

#ifdef __cplusplus
}
#endif

#endif
