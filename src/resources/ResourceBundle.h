#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Resource plug-ins are Qt binary resource bundles ("rcc -binary"). Qt reads a registered bundle
// by following the offsets stored in it without checking them against the file, and sizes its
// buffers by the uncompressed sizes the bundle declares, so a damaged or hostile file could make
// it read outside the file or ask for gigabytes. A bundle is therefore checked whole before it is
// handed to Qt: every node, name and payload reachable from the root lies inside the file, the
// tree has no loops or shared nodes, and no payload declares more than kMaxBundleEntryBytes.

inline constexpr std::size_t kMaxBundleBytes = 256u << 20;
inline constexpr std::size_t kMaxBundleEntryBytes = 64u << 20;

struct CBundleCheck {
  bool m_bOk = false;
  std::string m_strFault;  // when not ok: what is wrong, for diagnostics and tests
};

// Checks the bytes of a bundle file (format versions 1 to 3).
CBundleCheck CheckResourceBundle(std::string_view bytes);
