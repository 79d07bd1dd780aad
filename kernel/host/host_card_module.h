// CqemHostCardModule: the card interface (0xF0010004) through which card modules reach the card layer.
//
// Its five job slots belong to the card layer (card_layer.h): card jobs of the types 0x4210
// (register a key), 0x4220 (register a PIN), 0x4311 (read the card's PKCS#15 and SigG
// objects) and 0x4212 (the card's key entry of a certificate path: SetData 0x80001380 with the
// path runs CqemCardEntry::ReadCardCertificate and answers its result; further token items set
// the found entry's values in place; GetData 0x80001320 gives its certificate as Base64; DoJob
// answers 0x21000001 when an entry was found, else 0); SetJob answers 0xE100FFFC for a null handle out-parameter (returned and stored) or
// another job type. With flag 0x40000000 the data id carries a card's token and the handle
// position the data id; a card that is not in the card list answers 0xE100FFFE, as does an
// unknown job handle. The module entry of a card (0xF0020003) is answered as 0: module entries
// are not handed out. initialize and finalize answer 0xE100FFF0.
#pragma once

#include "core/config/module.h"

class CqemHostCardModule final : public CqemModule {
 public:
  CqemHostCardModule() noexcept;
};
