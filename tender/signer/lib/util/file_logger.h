// Connects the base layer's file functions to the application's "file" logger.
#pragma once

namespace tenmark {

// From now on removeFile and moveFile log through log4cxx's logger "file".
void connectFileLogger();

}  // namespace tenmark
