/*
 * Sets up and runs a cupsd of its own, then reads back what its queues printed. The constructor
 * writes two configuration files, a shell filter and two PPDs, starts the daemon in a child
 * process and waits for its socket to appear. Queues are added through lpadmin over that socket,
 * and the PPD chosen decides whether a queue takes PDF jobs. The daemon and the test share no
 * memory: the filter leaves files in the job folder, and the readers find them there by job id.
 */
#include "testing/cups/cups_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "testing/command.h"

namespace qem::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";

// The format goes into the *cupsFilter line as the type the filter accepts, so it decides which
// jobs the queue can convert. The filter is named by its full path because it lies outside cupsd's
// own filter directory.
std::string Ppd(const std::string& filter, const std::string& format = "application/pdf") {
  return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
         "*LanguageEncoding: ISOLatin1\n*PCFileName: \"PDFKEEP.PPD\"\n*Manufacturer: \"Test\"\n"
         "*Product: \"(PDF keeper)\"\n*ModelName: \"PDF keeper\"\n*ShortNickName: \"PDF keeper\"\n"
         "*NickName: \"PDF keeper\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
         "*ColorDevice: True\n*DefaultColorSpace: RGB\n*FileSystem: False\n*Throughput: \"1\"\n"
         "*cupsFilter: \"" + format + " 0 " + filter + "\"\n"
         "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n"
         "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageSize\n"
         "*OpenUI *PageRegion: PickOne\n*DefaultPageRegion: A4\n"
         "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageRegion\n"
         "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 842\"\n"
         "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n";
}

// Polls up to 50 times, 100 ms apart, so the daemon gets about 5 seconds to end. The waitpid also
// reaps the child, which would otherwise stay a zombie. The guard matters: kill() takes 0 and -1
// as whole groups of processes, and m_cupsd is -1 when nothing runs.
void Stop(int pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

bool CupsAvailable() { return fs::exists(kCupsd) && RunCommand({"sh", "-c", "command -v lpadmin"}).exitCode == 0; }

CupsServer::CupsServer() {
  const std::string folder = Folder();
  // A writable array, as mkdtemp puts the chosen name in place of the X's.
  char pattern[] = "/tmp/qem-cups-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  m_public = pattern;
  // mkdtemp creates the folder for its owner alone; another user has to be able to enter it to
  // reach the filter and the jobs.
  fs::permissions(m_public, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  fs::create_directories(JobFolder());
  fs::create_directories(m_public + "/spool");
  m_socket = folder + "/cups.sock";
  for (const char* sub : {"cache", "state", "tmp", "drivers", "ppd"})
    fs::create_directories(folder + "/" + sub);
  // The policy "open" that DefaultPolicy names is defined at the end of this same file.
  WriteWholeFile(folder + "/cupsd.conf",
                 "Listen " + m_socket +
                     "\nLogLevel warn\nBrowsing Off\nDefaultAuthType None\nDefaultPolicy open\n"
                     "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                     "<Policy open>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n");
  WriteWholeFile(folder + "/cups-files.conf",
                 "FileDevice Yes\nServerRoot " + folder + "\nRequestRoot " + m_public + "/spool\nCacheDir " + folder +
                     "/cache\nStateDir " + folder + "/state\nTempDir " + folder + "/tmp\nErrorLog " + folder +
                     "/error_log\nAccessLog " + folder + "/access_log\nPageLog " + folder + "/page_log\n");
  // The filter: the job's PDF (its file argument, else standard input) kept under its job id,
  // and the queue's name beside it; nothing goes on to the device.
  const std::string filter = m_public + "/keep-pdf";
  // CUPS calls a filter with job id, user, title, copies, options and perhaps a file: hence $1, $3
  // and $6. The PDF grows as "<id>.part" and is renamed last, so once "<id>.pdf" shows up it is
  // complete and its .queue and .title files are already written.
  WriteWholeFile(filter,
                 "#!/bin/sh\nout=\"" + JobFolder() + "/$1\"\n"
                 "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi\n"
                 "printf '%s' \"$PRINTER\" > \"$out.queue\"\nprintf '%s' \"$3\" > \"$out.title\"\nmv \"$out.part\" \"$out.pdf\"\nexit 0\n");
  fs::permissions(filter, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  WriteWholeFile(folder + "/drivers/pdfkeep.ppd", Ppd(filter));
  WriteWholeFile(folder + "/drivers/refusing.ppd", Ppd(filter, "application/x-qem-never-sent"));
  // A cupsd started by root runs its filters as its own user (lp).
  fs::permissions(JobFolder(), fs::perms::all);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const std::string conf = folder + "/cupsd.conf", files = folder + "/cups-files.conf";
    // With -f cupsd stays in the foreground, so the forked pid remains the daemon's and Stop() can
    // signal it. If exec fails, _exit leaves without running the parent's exit handlers in the
    // child.
    execl(kCupsd, kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  m_cupsd = pid;
  // Waits up to about 10 seconds. A failed exec is noticed here too, as a socket that never
  // appears.
  for (int i = 0; i < 100 && !fs::exists(m_socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (!fs::exists(m_socket)) {
    // The destructor does not run when a constructor throws, so the child and the public folder
    // are cleaned up here. The log is read before the throw, while m_folder still exists.
    Stop(m_cupsd);
    m_cupsd = -1;
    fs::remove_all(m_public);
    std::string log;
    if (fs::exists(folder + "/error_log")) log = ReadWholeFile(folder + "/error_log");
    throw std::runtime_error("cupsd did not come up: " + log);
  }
  setenv("CUPS_SERVER", m_socket.c_str(), 1);
}

// The daemon ends before its folders go, since it may still write to them. The error_code overload
// keeps a failed removal from throwing out of the destructor.
CupsServer::~CupsServer() {
  Stop(m_cupsd);
  unsetenv("CUPS_SERVER");
  std::error_code ignored;
  fs::remove_all(m_public, ignored);
}

void CupsServer::AddPdfPrinter(const std::string& name, bool makeDefault) {
  AddPrinter(name, "pdfkeep.ppd", makeDefault);
}

void CupsServer::AddRefusingPrinter(const std::string& name, bool makeDefault) {
  AddPrinter(name, "refusing.ppd", makeDefault);
}

void CupsServer::AddPrinter(const std::string& name, const std::string& driver, bool makeDefault) {
  // The place of -E counts: after -p it enables the queue and makes it accept jobs, before it
  // would ask for encryption.
  const CommandResult added = RunCommand({"lpadmin", "-h", m_socket, "-p", name, "-v", "file:///dev/null", "-P",
                                          Folder() + "/drivers/" + driver, "-E"});
  if (added.exitCode != 0) throw std::runtime_error("lpadmin: " + added.output);
  if (makeDefault) {
    const CommandResult chosen = RunCommand({"lpadmin", "-h", m_socket, "-d", name});
    if (chosen.exitCode != 0) throw std::runtime_error("lpadmin -d: " + chosen.output);
  }
}

std::vector<std::string> CupsServer::JobFiles() const {
  std::vector<std::pair<long, std::string>> found;
  // Sorted by the number in the name, not as text: 9.pdf comes before 10.pdf.
  for (const auto& entry : fs::directory_iterator(JobFolder())) {
    if (entry.path().extension() != ".pdf") continue;
    found.emplace_back(std::atol(entry.path().stem().c_str()), entry.path().string());
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> files;
  for (auto& [id, path] : found) files.push_back(path);
  return files;
}

bool CupsServer::WaitForJobs(std::size_t count, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (JobFiles().size() >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // One last look after the deadline, so a job that landed during the final sleep counts and a
  // timeout of 0 still checks once.
  return JobFiles().size() >= count;
}

std::string CupsServer::QueueOf(const std::string& jobFile) {
  // "7.pdf" leads to "7.queue" in the same folder; a missing file gives an empty string.
  const std::string queue = fs::path(jobFile).replace_extension(".queue").string();
  return fs::exists(queue) ? ReadWholeFile(queue) : std::string();
}

std::string CupsServer::TitleOf(const std::string& jobFile) {
  const std::string title = fs::path(jobFile).replace_extension(".title").string();
  return fs::exists(title) ? ReadWholeFile(title) : std::string();
}

}  // namespace qem::testing
