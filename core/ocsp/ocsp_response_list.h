// CqemOcspResponseList: an owning list of OCSP response records (the responses carried by an
// XML signature and the OCSP values of a CMS signer's revocation values).
#pragma once

#include "core/cert/id_record_list.h"
#include "core/ocsp/ocsp_response.h"

class CqemOcspResponseList final : public CqemIdRecordList<CqemOcspResponse> {};
