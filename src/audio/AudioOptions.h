#pragma once

#include <string_view>

#include "audio/ReadingRules.h"
#include "platform/TextCodec.h"

class CStringTable;
class IReporter;

// What the audio file records need from the program's settings and resources. The application
// object (or a test) owns one and passes it to every record it creates; records keep a pointer
// to it, so it must outlive them. Changing a value affects every record at once.
class CAudioOptions {
public:
  static constexpr int kDefaultVbrBitrate = 128;

  // `reporter` may be null: the messages of the records are then dropped.
  explicit CAudioOptions(const CStringTable& strings, IReporter* reporter = nullptr,
                         int defaultVbrBitrate = kDefaultVbrBitrate,
                         std::string_view id3v1Encoding = CTextCodec::kDefaultEncoding, bool readId3v2 = true)
      : m_pStrings(&strings),
        m_pReporter(reporter),
        m_nDefaultVbrBitrate(defaultVbrBitrate),
        m_id3v1Codec(id3v1Encoding),
        m_bReadId3v2(readId3v2) {
    UpdateRules();
  }

  const CStringTable& Strings() const { return *m_pStrings; }
  IReporter* Reporter() const { return m_pReporter; }

  // "DefaultVbrBitrate" of "AdvancedOptions", in kbit/s, as stored.
  int DefaultVbrBitrate() const { return m_nDefaultVbrBitrate; }
  // The value to divide by: a stored value of 0 or less (never written by the options sheet)
  // falls back to the setting's default, 128.
  int EffectiveVbrBitrate() const {
    return m_nDefaultVbrBitrate > 0 ? m_nDefaultVbrBitrate : kDefaultVbrBitrate;
  }
  void SetDefaultVbrBitrate(int kbits) { m_nDefaultVbrBitrate = kbits; }

  // The code page of the ID3v1 fields, "ID3v1Encoding" of "AdvancedOptions".
  const CTextCodec& Id3v1Codec() const { return m_id3v1Codec; }
  // False when iconv does not know `encoding`; windows-1252 is then used.
  bool SetId3v1Encoding(std::string_view encoding) {
    m_id3v1Codec = CTextCodec(encoding);
    UpdateRules();
    return m_id3v1Codec.IsValid();
  }

  // "ReadID3v2" of "AdvancedOptions": whether each text comes from the file's ID3v2 tag where
  // it gives one (else from the ID3v1 tag), or from the ID3v1 tag alone.
  bool ReadId3v2() const { return m_bReadId3v2; }
  void SetReadId3v2(bool read) {
    m_bReadId3v2 = read;
    UpdateRules();
  }
  // The reading rules of these options, as a record's reserved field holds them (ReadingRules.h).
  std::uint32_t ReadingRules() const { return m_nReadingRules; }

  // "WriteID3v2" of "AdvancedOptions": whether a tag edit also updates the file's ID3v2 tag (and
  // gives a file one when an edited text does not fit its ID3v1 field), or writes ID3v1 alone.
  bool WriteId3v2() const { return m_bWriteId3v2; }
  void SetWriteId3v2(bool write) { m_bWriteId3v2 = write; }
  // "ID3v2Version" of "AdvancedOptions": the version of an ID3v2 tag made for a file that had
  // none, 3 or 4 (any other stored value gives 4). A file's own tag keeps its version.
  int Id3v2Version() const { return m_nId3v2Version; }
  void SetId3v2Version(int version) { m_nId3v2Version = version == 3 ? 3 : 4; }

  void SetStrings(const CStringTable& strings) { m_pStrings = &strings; }
  void SetReporter(IReporter* reporter) { m_pReporter = reporter; }

private:
  void UpdateRules() { m_nReadingRules = ReadingRulesBits(*this); }

  const CStringTable* m_pStrings;
  IReporter* m_pReporter;
  int m_nDefaultVbrBitrate;
  CTextCodec m_id3v1Codec;
  bool m_bReadId3v2;
  bool m_bWriteId3v2 = true;
  int m_nId3v2Version = 4;
  std::uint32_t m_nReadingRules = 0;
};
