// The read action that streams a matched element's content octets into a sink.
#pragma once

#include "tender/libs/asn/asn_build.h"
#include "tender/libs/util/pelmo_c.h"

namespace pelmo {

// The sink is borrowed (no reference taken); it must outlive the read.
class SinkReadAction final : public ASNBuild::ReadAction {
 public:
  explicit SinkReadAction(PelmoOutput_C sink) : m_sink(sink) {}
  RefPtr<ASNBuild::Item> run(const ASNItem& item) override {
    item.streamValue(m_sink);
    return {};
  }

 private:
  PelmoOutput_C m_sink;
};

}  // namespace pelmo
