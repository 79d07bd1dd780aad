#include "tender/libs/card/apdu_command.h"

namespace pelmo::card {

ApduCommand::~ApduCommand() { clear(); }

void ApduCommand::clear() {
  // Commands carry PINs: their bytes are overwritten before the storage goes.
  volatile std::uint8_t* p = m_bytes.data();
  for (std::size_t i = 0; i < m_bytes.size(); ++i) p[i] = 0;
  m_bytes.clear();
}

}  // namespace pelmo::card
