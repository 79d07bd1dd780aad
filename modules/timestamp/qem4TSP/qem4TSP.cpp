// qem4TSP: the plain RFC 3161 time-stamp client.
#include "modules/timestamp/common/tsp_client.h"

namespace {
constexpr CqemTspClientKind kKind{"qem4TSP.dll", false};
}

QEM_TSP_CLIENT_EXPORTS(kKind)
