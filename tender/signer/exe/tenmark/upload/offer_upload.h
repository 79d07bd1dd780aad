// The tendering platform's offer-upload service: one SOAP 1.1 service, RPC style, SOAP
// encoding, five operations on four structures. soapcpp2 reads the configured copy of this file
// (the endpoint is the build setting TENMARK_UPLOAD_ENDPOINT) and makes OfferUploadProxy for the
// client and OfferUploadService for the loopback service of the tests.
//
// The service namespace is the endpoint URL itself; the client swaps it for the endpoint it is
// given. soapcpp2 sends a SOAPAction only for operations named in a method-action line.

//gsoap upload service name: OfferUpload
//gsoap upload service style: rpc
//gsoap upload service encoding: encoded
//gsoap upload service namespace: @TENMARK_UPLOAD_ENDPOINT@
//gsoap upload service location: @TENMARK_UPLOAD_ENDPOINT@
//gsoap upload schema namespace: @TENMARK_UPLOAD_ENDPOINT@
//gsoap upload schema form: unqualified
//gsoap upload service method-action: authenticate "@TENMARK_UPLOAD_ENDPOINT@#authenticate"
//gsoap upload service method-action: upload "@TENMARK_UPLOAD_ENDPOINT@#upload"
//gsoap upload service method-action: withdraw "@TENMARK_UPLOAD_ENDPOINT@#withdraw"
//gsoap upload service method-action: status "@TENMARK_UPLOAD_ENDPOINT@#status"
//gsoap upload service method-action: report "@TENMARK_UPLOAD_ENDPOINT@#report"

#include <string>

// The account that handed an offer in.
class upload__OfferUploadUser {
 public:
  std::string username;
  std::string firstname;
  std::string surname;
  struct soap* soap;
};

// A file: its bare name and its bytes as Base64 text; the client sends hash and algorithm empty.
class upload__OfferUploadFile {
 public:
  std::string filename;
  std::string data;
  std::string hash;
  std::string hashAlgorithm;
  struct soap* soap;
};

// 0 is success; 1 (an offer is in already) and 10 (version not up to date) mean more to the client.
class upload__OfferUploadStatus {
 public:
  int code;
  std::string codeText;
  std::string message;
  struct soap* soap;
};

// The platform's receipt: the stored offer, the affirmation document, when and by whom.
class upload__OfferUploadReport {
 public:
  upload__OfferUploadFile* offer;
  upload__OfferUploadFile* affirmation;
  int uploadAt;
  upload__OfferUploadUser* uploadBy;
  struct soap* soap;
};

int upload__authenticate(std::string username, std::string password,
                         upload__OfferUploadStatus*& return_);
int upload__upload(int tenderId, upload__OfferUploadFile* file, upload__OfferUploadStatus*& return_);
int upload__withdraw(int tenderId, upload__OfferUploadStatus*& return_);
int upload__status(int tenderId, int versionNr, upload__OfferUploadStatus*& return_);
int upload__report(int tenderId, bool withAttachment, upload__OfferUploadReport*& return_);
