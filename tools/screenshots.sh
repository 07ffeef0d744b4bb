#!/usr/bin/env bash
# Takes screenshots of the main window and saves them as PNG files in the folder given (default:
# build/screenshots): main-window.png, the README's picture (docs/main-window.png is a copy), made
# of the real program on an X server of its own (tools/readme_picture.py; it needs Xvfb, openbox,
# xdotool and ImageMagick, and is left out without them), then the window in each view style
# (QWidget::grab, offscreen).
#     tools/screenshots.sh [BUILD_FOLDER] [OUTPUT_FOLDER]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
out="${2:-$build/screenshots}"
mkdir -p "$out"
cmake --build "$build" --target melodrome ui_MainFrame_test ui_MainWindow_test >/dev/null
python3 "$here/tools/readme_picture.py" "$build/src/ui/melodrome" "$out/main-window.png" >/dev/null ||
  [ $? -eq 77 ]
export MELODROME_SCREENSHOTS="$out" QT_QPA_PLATFORM=offscreen LANG="${LANG:-C.UTF-8}"
"$build/tests/ui/ui_MainFrame_test" screenshotsOfEachViewStyle >/dev/null
# The program opened on a generated folder of tagged files.
"$build/tests/ui/ui_MainWindow_test" windowAfterOpeningAFolder >/dev/null
ls "$out"/main-window*.png
