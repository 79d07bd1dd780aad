// The offer-upload service on loopback: answers the five operations from a script, records each
// request as it arrived and keeps the uploaded offer, its SHA-256 and the affirmation it gave.
//
//   offer_upload_service --port N [--cert PEM --key KEY] [--script FILE]
//
// Files in the working folder: requests/NNNN.txt (each request, head and body, as read),
// store/<file name> (the decoded offer), affirmation.pdf (the affirmation last reported).
// Without --cert the service speaks plain HTTP. Script lines, tab-separated, each used once, by
// the first request of its operation (or "*"):
//   <op> code <n> <codeText> <message>   a status with that code
//   <op> fault <string> <detail>         a SOAP fault
//   <op> http <status>                   an HTTP answer without body
//   <op> raw <file>                      the file's bytes as the answer (status 200)
//   <op> delay <ms>                      waits, then takes the next line for the request
//   report affirmation <name>            the affirmation's file name in the next report
// The runtime library looks the namespace table up by name: it must stay visible (defined
// before the gSOAP headers, which give it an empty default).
#define SOAP_NMAC __attribute__((visibility("default")))
#include "offer_upload_serviceH.h"
#include "OfferUpload.nsmap"
#include "offer_upload_serviceOfferUploadService.h"

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ScriptLine {
  std::string op;
  std::string kind;
  std::vector<std::string> args;
  bool used = false;
};

struct ServiceState {
  std::vector<ScriptLine> script;
  std::string received;  // the request being read
  size_t (*frecv)(struct soap*, char*, size_t) = nullptr;
  int requestCount = 0;
  bool recorded = false;
  std::string user = "bidder";
  std::string offerName;
  std::string offerHash;
  std::string affirmationName = "affirmation.pdf";
};

void record();

ServiceState& serviceState() {
  static ServiceState s;
  return s;
}

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, '\t')) parts.push_back(part);
  return parts;
}

void readScript(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto parts = splitTabs(line);
    if (parts.size() < 2) continue;
    ScriptLine entry{parts[0], parts[1], {parts.begin() + 2, parts.end()}};
    entry.args.resize(3);
    serviceState().script.push_back(entry);
  }
}

// The next unused line for the operation, after any delays before it.
const ScriptLine* nextLine(const std::string& op) {
  for (ScriptLine& line : serviceState().script) {
    if (line.used || (line.op != op && line.op != "*") || line.kind == "affirmation") continue;
    line.used = true;
    if (line.kind == "delay") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(line.args[0])));
      continue;
    }
    return &line;
  }
  return nullptr;
}

std::string sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Answers the request from a script line other than "code": true when it did.
bool scriptedAnswer(struct soap* soap, const ScriptLine* line, int& result) {
  if (!line || line->kind == "code") return false;
  if (line->kind == "fault") {
    result = soap_receiver_fault(soap, line->args[0].c_str(), line->args[1].c_str());
  } else if (line->kind == "http") {
    soap_send_empty_response(soap, std::stoi(line->args[0]));
    result = SOAP_STOP;
  } else if (line->kind == "raw") {
    const std::string body = readFile(line->args[0]);
    soap->http_content = "text/xml; charset=utf-8";
    soap->length = body.size();
    if (soap_response(soap, SOAP_FILE) || soap_send_raw(soap, body.data(), body.size()) ||
        soap_end_send(soap))
      result = soap->error;
    else
      result = SOAP_STOP;
  } else {
    return false;
  }
  return true;
}

int statusAnswer(struct soap* soap, const std::string& op, upload__OfferUploadStatus*& result) {
  record();
  const ScriptLine* line = nextLine(op);
  int answer = SOAP_OK;
  if (scriptedAnswer(soap, line, answer)) return answer;
  result = soap_new_upload__OfferUploadStatus(soap);
  result->soap_default(soap);
  if (line) {
    result->code = std::stoi(line->args[0]);
    result->codeText = line->args[1];
    result->message = line->args[2];
  } else {
    result->codeText = "OK";
  }
  return SOAP_OK;
}

// Each request is on disk before its answer goes out, so a test sees it once it has the answer.
void record() {
  if (serviceState().recorded || serviceState().received.empty()) return;
  serviceState().recorded = true;
  char name[32];
  std::snprintf(name, sizeof name, "requests/%04d.txt", ++serviceState().requestCount);
  writeFile(name, serviceState().received);
}

size_t teeReceive(struct soap* soap, char* buffer, size_t length) {
  const size_t got = serviceState().frecv(soap, buffer, length);
  serviceState().received.append(buffer, got);
  return got;
}

std::string argument(int argc, char** argv, const char* name) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  return {};
}

}  // namespace

int OfferUploadService::authenticate(const std::string& username, const std::string&,
                                     upload__OfferUploadStatus*& return_) {
  serviceState().user = username;
  return statusAnswer(this, "authenticate", return_);
}

int OfferUploadService::withdraw(int, upload__OfferUploadStatus*& return_) {
  return statusAnswer(this, "withdraw", return_);
}

int OfferUploadService::status(int, int, upload__OfferUploadStatus*& return_) {
  return statusAnswer(this, "status", return_);
}

int OfferUploadService::upload(int, upload__OfferUploadFile* file,
                               upload__OfferUploadStatus*& return_) {
  record();
  const int answer = statusAnswer(this, "upload", return_);
  if (answer != SOAP_OK || !return_ || return_->code != 0 || !file) return answer;
  int length = 0;
  const char* bytes = soap_base642s(this, file->data.c_str(), nullptr, 0, &length);
  const std::string offer(bytes ? bytes : "", bytes ? static_cast<size_t>(length) : 0);
  std::filesystem::create_directories("store");
  const std::string name = std::filesystem::path(file->filename).filename().string();
  writeFile(std::filesystem::path("store") / (name.empty() ? "offer" : name), offer);
  serviceState().offerName = file->filename;
  serviceState().offerHash = sha256Hex(offer);
  return SOAP_OK;
}

int OfferUploadService::report(int tenderId, bool, upload__OfferUploadReport*& return_) {
  record();
  for (ScriptLine& line : serviceState().script)
    if (!line.used && line.kind == "affirmation") {
      line.used = true;
      serviceState().affirmationName = line.args[0];
      break;
    }
  const ScriptLine* line = nextLine("report");
  int answer = SOAP_OK;
  if (scriptedAnswer(this, line, answer)) return answer;

  std::ostringstream pdf;
  pdf << "%PDF-1.4\n% affirmation of tender " << tenderId << " offer " << serviceState().offerHash
      << "\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
         "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
         "trailer << /Root 1 0 R >>\n%%EOF\n";
  const std::string affirmation = pdf.str();
  writeFile("affirmation.pdf", affirmation);

  auto* report = soap_new_upload__OfferUploadReport(this);
  report->soap_default(this);
  report->offer = soap_new_upload__OfferUploadFile(this);
  report->offer->soap_default(this);
  report->offer->filename = serviceState().offerName;
  report->offer->hash = serviceState().offerHash;
  report->offer->hashAlgorithm = "SHA-256";
  report->affirmation = soap_new_upload__OfferUploadFile(this);
  report->affirmation->soap_default(this);
  report->affirmation->filename = serviceState().affirmationName;
  report->affirmation->data = soap_s2base64(this, reinterpret_cast<const unsigned char*>(affirmation.data()),
                                            nullptr, static_cast<int>(affirmation.size()));
  report->uploadAt = static_cast<int>(std::time(nullptr));
  report->uploadBy = soap_new_upload__OfferUploadUser(this);
  report->uploadBy->soap_default(this);
  report->uploadBy->username = serviceState().user;
  report->uploadBy->firstname = "Erika";
  report->uploadBy->surname = "Mustermann";
  return_ = report;
  return SOAP_OK;
}

int main(int argc, char** argv) {
  const std::string port = argument(argc, argv, "--port");
  const std::string cert = argument(argc, argv, "--cert");
  const std::string key = argument(argc, argv, "--key");
  const std::string script = argument(argc, argv, "--script");
  if (port.empty()) {
    std::cerr << "usage: offer_upload_service --port N [--cert PEM --key KEY] [--script FILE]\n";
    return 2;
  }
  if (!script.empty()) readScript(script);
  std::filesystem::create_directories("requests");

  OfferUploadService service(SOAP_C_UTFSTRING, SOAP_C_UTFSTRING);
  // Clients name their own endpoint as the service namespace: any URL of the service is taken.
  static Namespace table[8];
  for (int i = 0; i < 7 && service.namespaces[i].id; ++i) {
    table[i] = service.namespaces[i];
    if (std::strcmp(table[i].id, "upload") == 0) table[i].in = "*OfferUploadServicePlugin*";
  }
  soap_set_namespaces(&service, table);
  service.bind_flags = SO_REUSEADDR;
  if (!cert.empty()) {
    // gSOAP wants the key and the certificate in one file.
    writeFile("server.pem", readFile(key) + readFile(cert));
    if (soap_ssl_server_context(&service, SOAP_SSL_DEFAULT, "server.pem", nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr)) {
      service.soap_stream_fault(std::cerr);
      return 1;
    }
  }
  if (!soap_valid_socket(service.bind("127.0.0.1", std::stoi(port), 16))) {
    service.soap_stream_fault(std::cerr);
    return 1;
  }
  serviceState().frecv = service.frecv;
  for (;;) {
    if (!soap_valid_socket(service.accept())) continue;
    serviceState().received.clear();
    serviceState().recorded = false;
    service.frecv = teeReceive;
    if (cert.empty() || service.ssl_accept() == SOAP_OK) service.serve();
    service.frecv = serviceState().frecv;
    record();
    service.destroy();
  }
}
