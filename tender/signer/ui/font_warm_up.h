// The fonts read on threads of their own while the start sets up Qt and builds its first window.
#pragma once

#include <thread>

namespace tenmark {

// Made before the application object: fontconfig's configuration and font cache are read while
// Qt connects to the display. startDatabase(), once the application object stands, then fills
// Qt's font database from them, so that it is ready when the window measures its first text (the
// database's functions are thread-safe, and a widget that needs it sooner waits for it).
// join() before the event loop and before the application object goes; the destructor joins too.
class FontWarmUp {
 public:
  FontWarmUp();
  ~FontWarmUp();
  FontWarmUp(const FontWarmUp&) = delete;
  FontWarmUp& operator=(const FontWarmUp&) = delete;

  void startDatabase();
  void join();

 private:
  std::thread m_configuration;
  std::thread m_database;  // joins m_configuration first
};

}  // namespace tenmark
