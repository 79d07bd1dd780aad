// A loopback service-entry-sheet web service for tests: TLS on 127.0.0.1, scripted answers and
// faults, every request recorded.
//
//   lerf_service --port N --cert PEM --key PEM [--chain PEM] --record DIR
//                [--users user:password] [--package FILE] [--script FILE] [--delay-ms N]
//
// The script (read anew at every request) holds lines "<operation> answer <text>" or
// "<operation> fault <code> <string ...>", taken in order per operation (login, checkUpdate,
// getFile, putLeb); without a line left the service answers as a real one would: login checks
// --users, the others want a session of a login ("ns:3" otherwise), checkUpdate answers fault
// "ns:6", getFile sends --package, putLeb numbers the sheet. DIR/requests.log gets one line per
// request: operation, session, import id and, for putLeb, the file DIR/leb-<n>.bin holding the
// decoded sheet. Passwords are never recorded.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lerfsrvlerfService.h"
#include "tender/signer/service/lerf_namespaces.h"

namespace {

struct Options {
  int port = 0;
  std::string cert, key, chain, record, users, package, script;
  int delayMs = 0;
};

struct ScriptLine {
  std::string action;  // "answer" or "fault"
  std::string code;    // the fault code
  std::string text;    // the answer, or the fault string
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class LoopbackLerf final : public lerfService {
 public:
  explicit LoopbackLerf(Options options) : m_options(std::move(options)) {
    soap_set_namespaces(this, tenmark::lerfNamespaces());
  }

  // One thread serves every connection; gSOAP copies a service only for threads of its own.
  lerfService* copy() override { return nullptr; }

  int login(const std::string& username, const std::string& password, std::string& sessionId) override {
    record("login", "", username);
    if (auto line = next("login")) return answer(*line, sessionId);
    if (username + ":" + password != m_options.users)
      return soap_senderfault("ns:1", "Benutzername oder Kennwort falsch", nullptr);
    sessionId = "session-" + std::to_string(++m_sessionCount);
    m_sessions.insert(sessionId);
    return SOAP_OK;
  }

  int checkUpdate(const std::string& sessionId, const std::string& importId, std::string& newImportId) override {
    record("checkUpdate", sessionId, importId);
    pause();
    if (auto line = next("checkUpdate")) return answer(*line, newImportId);
    if (!m_sessions.count(sessionId)) return noSession();
    return soap_senderfault("ns:6", "Kein neues Paket", nullptr);
  }

  int getFile(const std::string& sessionId, const std::string& importId,
              lerf__getFileResponse& response) override {
    record("getFile", sessionId, importId);
    pause();
    if (auto line = next("getFile")) {
      if (line->action == "fault") return answer(*line, response.filename);
      response.filename = line->text;
    } else {
      if (!m_sessions.count(sessionId)) return noSession();
      response.filename = importId + ".tenmark";
    }
    const std::string bytes = readFile(m_options.package);
    response.file = soap_s2base64(this, reinterpret_cast<const unsigned char*>(bytes.data()), nullptr,
                                  static_cast<int>(bytes.size()));
    return SOAP_OK;
  }

  int putLeb(const std::string& sessionId, const std::string& importId, const std::string& leb,
             std::string& lebNumber) override {
    int length = 0;
    const char* bytes = soap_base642s(this, leb.c_str(), nullptr, 0, &length);
    const std::string file = "leb-" + std::to_string(++m_lebCount) + ".bin";
    std::ofstream(m_options.record + "/" + file, std::ios::binary).write(bytes ? bytes : "", length);
    record("putLeb", sessionId, importId + "\t" + file);
    pause();
    if (auto line = next("putLeb")) return answer(*line, lebNumber);
    if (!m_sessions.count(sessionId)) return noSession();
    lebNumber = "LEB-" + std::to_string(m_lebCount);
    return SOAP_OK;
  }

 private:
  int noSession() { return soap_senderfault("ns:3", "Sitzung abgelaufen", nullptr); }

  int answer(const ScriptLine& line, std::string& out) {
    if (line.action == "fault") return soap_senderfault(line.code.c_str(), line.text.c_str(), nullptr);
    out = line.text;
    return SOAP_OK;
  }

  void pause() const {
    if (m_options.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(m_options.delayMs));
  }

  // The operation's next script line not taken yet.
  std::optional<ScriptLine> next(const std::string& operation) {
    if (m_options.script.empty()) return std::nullopt;
    std::istringstream lines(readFile(m_options.script));
    std::string text;
    int seen = 0;
    while (std::getline(lines, text)) {
      std::istringstream words(text);
      std::string op;
      ScriptLine line;
      words >> op >> line.action;
      if (op != operation) continue;
      if (seen++ < m_taken[operation]) continue;
      if (line.action == "fault") words >> line.code;
      std::getline(words >> std::ws, line.text);
      ++m_taken[operation];
      return line;
    }
    return std::nullopt;
  }

  void record(const std::string& operation, const std::string& session, const std::string& detail) {
    std::ofstream log(m_options.record + "/requests.log", std::ios::app);
    log << operation << '\t' << session << '\t' << detail << '\n';
  }

  Options m_options;
  std::set<std::string> m_sessions;
  std::map<std::string, int> m_taken;
  int m_sessionCount = 0;
  int m_lebCount = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--port") options.port = std::stoi(value);
    else if (name == "--cert") options.cert = value;
    else if (name == "--key") options.key = value;
    else if (name == "--chain") options.chain = value;
    else if (name == "--record") options.record = value;
    else if (name == "--users") options.users = value;
    else if (name == "--package") options.package = value;
    else if (name == "--script") options.script = value;
    else if (name == "--delay-ms") options.delayMs = std::stoi(value);
    else {
      std::cerr << "lerf_service: unknown option " << name << '\n';
      return 2;
    }
  }
  if (!options.port || options.cert.empty() || options.key.empty() || options.record.empty()) {
    std::cerr << "lerf_service: --port, --cert, --key and --record are needed\n";
    return 2;
  }
  // gSOAP reads key, certificate and chain from one PEM file.
  const std::string identity = options.record + "/server_identity.pem";
  std::ofstream(identity) << readFile(options.key) << readFile(options.cert)
                          << (options.chain.empty() ? std::string() : readFile(options.chain));

  soap_ssl_init();
  LoopbackLerf service(options);
  service.send_timeout = service.recv_timeout = 60;
  service.accept_timeout = 0;
  if (soap_ssl_server_context(&service, SOAP_SSL_DEFAULT, identity.c_str(), nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr) != SOAP_OK) {
    service.soap_print_fault(stderr);
    return 1;
  }
  if (!soap_valid_socket(service.bind("127.0.0.1", options.port, 16))) {
    service.soap_print_fault(stderr);
    return 1;
  }
  for (;;) {
    if (!soap_valid_socket(service.accept())) {
      service.soap_print_fault(stderr);
      return 1;
    }
    if (service.ssl_accept() == SOAP_OK) service.serve();
    service.destroy();
  }
}
