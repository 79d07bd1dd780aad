// The XML namespace table of the service-entry-sheet contexts, client and loopback service alike.
#pragma once

struct Namespace;

namespace tenmark {

// SOAP-ENV, SOAP-ENC, xsi, xsd (2001), lerf (the build's service namespace URI) and ns, the
// prefix of the service's numbered fault codes ("ns:3"), so those read back as they were sent.
const Namespace* lerfNamespaces();

}  // namespace tenmark
