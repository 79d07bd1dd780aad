// CqemXmlTimeStamp: one unsigned time stamp of an XML signature, with its decoded token.
#pragma once

#include "core/base/byte_string.h"
#include "core/cert/id_record_list.h"
#include "core/timestamp/time_stamp_token.h"

class CqemXmlTimeStamp {
 public:
  CqemXmlTimeStamp() = default;
  CqemXmlTimeStamp(const CqemXmlTimeStamp&) = delete;
  CqemXmlTimeStamp& operator=(const CqemXmlTimeStamp&) = delete;
  virtual ~CqemXmlTimeStamp() = default;

  virtual const CqemString& GetExtra() const { return extraDer; }
  virtual CqemTimeStampToken& GetToken() { return token; }

  CqemString der;       // view of the element's content
  CqemString tokenDer;  // view of the [0] content: the token's DER
  CqemString extraDer;  // view of the [1] content; stored, not evaluated
  CqemTimeStampToken token;
};

// A time-stamp list ([6] or [7]) with the view of the content it was read from.
class CqemXmlTimeStampList final : public CqemIdRecordList<CqemXmlTimeStamp> {
 public:
  CqemString der;
};
