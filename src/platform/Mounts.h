#pragma once

#include <string>
#include <string_view>
#include <vector>

// The mount table and file-system labels: what a drive root and its volume label are here.

struct CMountPoint {
  std::string m_strPath;    // where it is mounted, escapes decoded, "/" for the root
  std::string m_strSource;  // the mounted device or source, escapes decoded
  std::string m_strFsType;
  unsigned m_nMajor = 0;  // device number from mountinfo; both 0 when unknown
  unsigned m_nMinor = 0;
};

// The lines of /proc/self/mountinfo; a line without the expected fields is skipped.
std::vector<CMountPoint> ParseMountInfo(std::string_view text);
// The lines of /proc/mounts (the fstab form); a line without the expected fields is skipped.
std::vector<CMountPoint> ParseMounts(std::string_view text);

// The mount table of this process: /proc/self/mountinfo, else /proc/mounts; empty when neither
// can be read.
std::vector<CMountPoint> ReadMountTable();

// The entry mounted last at `path` (it hides earlier ones there), or null.
const CMountPoint* FindMount(const std::vector<CMountPoint>& table, std::string_view path);

// Whether `path` (a folder without trailing "/") is a mount point: it is in the table, or it lies
// on another device than its parent folder, or it is "/".
bool IsMountPoint(const std::string& path, const std::vector<CMountPoint>& table);

// The label of the file system mounted at `path`: the name of the link in `labelFolder` that
// leads to the mounted device (udev's "\xNN" escapes decoded), matched by device number or by
// the resolved device path. Empty when the file system has no label or none can be found.
std::string VolumeLabel(const std::string& path, const std::vector<CMountPoint>& table,
                        const std::string& labelFolder = "/dev/disk/by-label");
