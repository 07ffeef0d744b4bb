#include "resources/Credits.h"

#include <array>

namespace {

using enum CreditColumn;

// String numbers of the section titles and roles.
constexpr int kMadeBy = 230;
constexpr int kDesignAndCode = 231;
constexpr int kPictures = 232;
constexpr int kUserGuide = 233;
constexpr int kTexts = 234;
constexpr int kBuiltOn = 235;
constexpr int kTestedWith = 236;
constexpr int kThanks = 237;
constexpr int kDevelopers = 238;
constexpr int kProgramTitle = 57344;

// The libraries are those the build links or its tests run: the desktop program links Qt and
// GLib/GIO, the setup program and its tests libmspack; the tests use GoogleTest and GoogleMock,
// the benchmarks Google Benchmark, and the playlist checks the parser of the desktop's players.
constexpr std::array kCredits = {
    CCreditEntry{0, Centre, true, kProgramTitle, {}},
    CCreditEntry{3, Centre, true, kMadeBy, {}},
    CCreditEntry{2, Right, false, kDesignAndCode, {}},
    CCreditEntry{0, Left, true, kDevelopers, {}},
    CCreditEntry{1, Right, false, kPictures, {}},
    CCreditEntry{0, Left, true, kDevelopers, {}},
    CCreditEntry{1, Right, false, kUserGuide, {}},
    CCreditEntry{0, Left, true, kDevelopers, {}},
    CCreditEntry{1, Right, false, kTexts, {}},
    CCreditEntry{0, Left, true, kDevelopers, {}},
    CCreditEntry{3, Centre, true, kBuiltOn, {}},
    CCreditEntry{2, Right, true, 0, "Qt 6"},
    CCreditEntry{0, Left, false, 0, "LGPLv3"},
    CCreditEntry{1, Right, true, 0, "GLib / GIO"},
    CCreditEntry{0, Left, false, 0, "LGPLv2.1+"},
    CCreditEntry{1, Right, true, 0, "libmspack"},
    CCreditEntry{0, Left, false, 0, "LGPLv2.1"},
    CCreditEntry{3, Centre, true, kTestedWith, {}},
    CCreditEntry{2, Right, true, 0, "GoogleTest / GoogleMock"},
    CCreditEntry{0, Left, false, 0, "BSD-3-Clause"},
    CCreditEntry{1, Right, true, 0, "Google Benchmark"},
    CCreditEntry{0, Left, false, 0, "Apache-2.0"},
    CCreditEntry{1, Right, true, 0, "totem-pl-parser"},
    CCreditEntry{0, Left, false, 0, "LGPLv2+"},
    CCreditEntry{4, Centre, false, kThanks, {}},
};

}  // namespace

std::span<const CCreditEntry> ProgramCredits() {
  return kCredits;
}

std::string CreditText(const CCreditEntry& entry, const CStringTable& strings) {
  return entry.m_nString != 0 ? strings.Get(entry.m_nString) : std::string(entry.m_strText);
}
