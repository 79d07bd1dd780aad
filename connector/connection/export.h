// Visibility of the connector's exports: the library builds with hidden symbols.
#pragma once

#define QEM_CONNECTOR_API __attribute__((visibility("default")))
