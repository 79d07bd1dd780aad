// Another process of the session: posts a registered message to the window of a class.
//   kernel_post_message <class> <message name>   exits 0 when the message was posted
#include <cstdio>

#include "platform/ui/message.h"
#include "platform/ui/window.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kernel_post_message <class> <message name>\n");
    return 2;
  }
  const HWND window = FindWindowA(argv[1], nullptr);
  if (!window) {
    std::fprintf(stderr, "no window of class %s\n", argv[1]);
    return 1;
  }
  return PostMessageA(window, RegisterWindowMessageA(argv[2]), 0, 0) ? 0 : 1;
}
