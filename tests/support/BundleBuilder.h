#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Resource bundles built in a test, laid out as the resource compiler writes them with -binary:
// header, payloads, names, then the tree in breadth-first order, each folder's children
// contiguous, after it and sorted by Qt's name hash (so Qt's own look-up finds them). Names are
// ASCII.
namespace bundle_test {

struct CBundleEntry {
  std::string m_strPath;  // "strings/1033.txt"
  std::string m_strData;  // stored as given (already compressed when a flag says so)
  unsigned m_nFlags = 0;  // 1 zlib (qCompress form), 4 zstd
};

inline void Put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}
inline void Put16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}
inline std::uint32_t Get32(const std::string& in, std::size_t offset) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(in[offset + i]);
  return v;
}

// The hash Qt's resource look-up compares first.
inline std::uint32_t NameHash(const std::string& name) {
  std::uint32_t h = 0;
  for (unsigned char c : name) {
    h = (h << 4) + c;
    h ^= (h & 0xf0000000u) >> 23;
    h &= 0x0fffffffu;
  }
  return h;
}

inline std::string BuildBundle(const std::vector<CBundleEntry>& entries, unsigned version = 3) {
  struct CDir {
    std::map<std::string, CDir> m_dirs;
    std::map<std::string, const CBundleEntry*> m_files;
  };
  CDir root;
  for (const CBundleEntry& entry : entries) {
    CDir* dir = &root;
    std::string path = entry.m_strPath;
    for (std::size_t slash; (slash = path.find('/')) != std::string::npos; path.erase(0, slash + 1))
      dir = &dir->m_dirs[path.substr(0, slash)];
    dir->m_files[path] = &entry;
  }
  struct CNode {
    std::string m_strName;
    const CDir* m_pDir = nullptr;
    const CBundleEntry* m_pFile = nullptr;
  };
  std::vector<CNode> nodes{{"", &root, nullptr}};
  std::string data, names, tree;
  const unsigned nodeSize = version >= 2 ? 22 : 14;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const CNode node = nodes[i];
    std::string bytes;
    Put32(bytes, static_cast<std::uint32_t>(names.size()));
    Put16(names, static_cast<unsigned>(node.m_strName.size()));
    Put32(names, NameHash(node.m_strName));
    for (char c : node.m_strName) Put16(names, static_cast<unsigned char>(c));
    if (node.m_pDir) {
      std::vector<CNode> children;
      for (const auto& [name, dir] : node.m_pDir->m_dirs) children.push_back({name, &dir, nullptr});
      for (const auto& [name, file] : node.m_pDir->m_files) children.push_back({name, nullptr, file});
      std::stable_sort(children.begin(), children.end(), [](const CNode& a, const CNode& b) {
        return NameHash(a.m_strName) < NameHash(b.m_strName);
      });
      Put16(bytes, 2);
      Put32(bytes, static_cast<std::uint32_t>(children.size()));
      Put32(bytes, static_cast<std::uint32_t>(nodes.size()));
      nodes.insert(nodes.end(), children.begin(), children.end());
    } else {
      Put16(bytes, node.m_pFile->m_nFlags);
      Put16(bytes, 0);  // any territory
      Put16(bytes, 1);  // the C language
      Put32(bytes, static_cast<std::uint32_t>(data.size()));
      Put32(data, static_cast<std::uint32_t>(node.m_pFile->m_strData.size()));
      data += node.m_pFile->m_strData;
    }
    bytes.resize(nodeSize, '\0');
    tree += bytes;
  }
  const unsigned header = version >= 3 ? 24 : 20;
  std::string out = "qres";
  Put32(out, version);
  Put32(out, static_cast<std::uint32_t>(header + data.size() + names.size()));  // tree
  Put32(out, header);                                                           // payloads
  Put32(out, static_cast<std::uint32_t>(header + data.size()));                 // names
  if (version >= 3) Put32(out, 0);
  return out + data + names + tree;
}

// Where the tree of `bundle` starts.
inline std::uint32_t TreeOffset(const std::string& bundle) {
  return Get32(bundle, 8);
}

}  // namespace bundle_test
