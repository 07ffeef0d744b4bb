#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/Profile.h"

// The settings store: reads and writes of the settings by section and key, with the profile
// rules of CProfile (strings cut at 4095 characters). Every write reaches the file at once. A
// settings file that cannot be written is not an error the program acts on: the write returns
// false, the store keeps the new value in memory (later reads see it) and the file keeps what it
// held.
class ISettingsStore {
public:
  virtual ~ISettingsStore() = default;

  virtual std::string ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const = 0;
  virtual int ReadInt(std::string_view section, std::string_view key, int defaultValue) const = 0;
  virtual bool WriteString(std::string_view section, std::string_view key, std::string_view value) = 0;
  virtual bool WriteInt(std::string_view section, std::string_view key, int value) = 0;

  // Applies `change` to the settings as they are now and writes the result with one file
  // replacement; the file then reads as if each write of `change` had been made on its own, in
  // order. For the save points that write many keys, and for the modules that keep their keys
  // through a CProfile (the column sections, the rename formats). `change` is run once on the
  // memory copy and once on the file's text, so it must only set values.
  virtual bool Update(const std::function<void(CProfile&)>& change) = 0;

  // The settings as the store holds them in memory (as last read, plus every write since).
  virtual const CProfile& Profile() const = 0;
};

// The settings file on disk. The file is read once when the store is made (a missing or
// unreadable file gives every default); each write changes the memory copy, then reads the file
// again, so that what another program wrote meanwhile (the installer's "InstallPath") is kept,
// changes it and replaces it atomically, creating the file's folder (mode 0700) when missing. A
// file that exists but cannot be read is never replaced.
class CIniSettingsStore final : public ISettingsStore {
public:
  explicit CIniSettingsStore(std::string path);

  const std::string& Path() const { return m_path; }
  // Reads the file again into memory.
  void Reload();

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const override;
  int ReadInt(std::string_view section, std::string_view key, int defaultValue) const override;
  bool WriteString(std::string_view section, std::string_view key, std::string_view value) override;
  bool WriteInt(std::string_view section, std::string_view key, int value) override;
  bool Update(const std::function<void(CProfile&)>& change) override;
  const CProfile& Profile() const override { return m_profile; }

private:
  std::string m_path;
  CProfile m_profile;
};

// Settings held in memory, for tests and for runs without a settings file. `FileText()` is what a
// file would hold: while the store is made unwritable, writes reach memory only.
class CMemorySettingsStore final : public ISettingsStore {
public:
  CMemorySettingsStore() = default;
  explicit CMemorySettingsStore(std::string text) : m_profile(text), m_file(std::move(text)) {}

  void SetWritable(bool writable) { m_bWritable = writable; }
  const std::string& FileText() const { return m_file.Text(); }
  // Number of file replacements made so far.
  int WriteCount() const { return m_nWrites; }

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const override;
  int ReadInt(std::string_view section, std::string_view key, int defaultValue) const override;
  bool WriteString(std::string_view section, std::string_view key, std::string_view value) override;
  bool WriteInt(std::string_view section, std::string_view key, int value) override;
  bool Update(const std::function<void(CProfile&)>& change) override;
  const CProfile& Profile() const override { return m_profile; }

private:
  CProfile m_profile;
  CProfile m_file;
  bool m_bWritable = true;
  int m_nWrites = 0;
};
