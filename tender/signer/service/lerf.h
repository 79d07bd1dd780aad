// The service-entry-sheet web service: four RPC operations, SOAP 1.1 encoding, every part a
// string. soapcpp2 makes the client (-C) and the loopback service of the tests (-S) from it.
// The namespace URI written here is only soapcpp2's placeholder: the table the contexts use is
// lerfNamespaces() (lerf_namespaces.h), whose URI is the build setting LERF_NAMESPACE_URI.

//gsoap lerf service name: lerf
//gsoap lerf service style: rpc
//gsoap lerf service encoding: encoded
//gsoap lerf service namespace: urn:lerf
//gsoap lerf service method-action: login "login"
//gsoap lerf service method-action: checkUpdate "checkupdate"
//gsoap lerf service method-action: getFile "getfile"
//gsoap lerf service method-action: putLeb "putleb"

#import "stl.h"

struct lerf__getFileResponse {
  std::string filename;
  std::string file;
};

int lerf__login(std::string username, std::string password, std::string& sessionId);
int lerf__checkUpdate(std::string sessionId, std::string importId, std::string& newImportId);
int lerf__getFile(std::string sessionId, std::string importId, struct lerf__getFileResponse& response);
int lerf__putLeb(std::string sessionId, std::string importId, std::string leb, std::string& lebNumber);
