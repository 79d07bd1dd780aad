// qem4TSPup: the time-stamp client for authorities that demand HTTP Basic authentication.
#include "modules/timestamp/common/tsp_client.h"

namespace {
constexpr CqemTspClientKind kKind{"qem4TSPup.dll", true};
}

QEM_TSP_CLIENT_EXPORTS(kKind)
