// Card client stand-in qemSCC: appends "run" and one "arg: <text>" line per argument to the
// file that QEM_TEST_VIEWX_LOG names.
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
  const char* log = std::getenv("QEM_TEST_VIEWX_LOG");
  if (!log || !*log) return 1;
  std::ofstream out(log, std::ios::app);
  out << "run\n";
  for (int i = 1; i < argc; ++i) out << "arg: " << argv[i] << "\n";
  return 0;
}
