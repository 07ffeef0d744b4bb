#!/usr/bin/env bash
# Takes screenshots of the main window (QWidget::grab, offscreen) in each view style and saves
# them as PNG files in the folder given (default: build/screenshots).
#     tools/screenshots.sh [BUILD_FOLDER] [OUTPUT_FOLDER]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
out="${2:-$build/screenshots}"
mkdir -p "$out"
cmake --build "$build" --target ui_MainFrame_test ui_MainWindow_test >/dev/null
export MELODROME_SCREENSHOTS="$out" QT_QPA_PLATFORM=offscreen LANG="${LANG:-C.UTF-8}"
"$build/tests/ui/ui_MainFrame_test" screenshotsOfEachViewStyle >/dev/null
# The program opened on a generated folder of tagged files.
"$build/tests/ui/ui_MainWindow_test" windowAfterOpeningAFolder >/dev/null
ls "$out"/main-window-*.png
