// The creation mode proposed for a job's input file (GetData "SIG_CREATION_MODE").
#pragma once

#include <string>

std::string ProposeCreationMode(const std::string& inputFile);
