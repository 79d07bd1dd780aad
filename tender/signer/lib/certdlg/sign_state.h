// The outcome of a signature check as the certificate dialogs pass it on: 1 valid, 2 invalid,
// 3 undetermined.
#pragma once

namespace certdlg {

struct SignState {
  int state = 3;
};

}  // namespace certdlg
