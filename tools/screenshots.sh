#!/bin/sh
# Pictures of the desktop program for review, in English and Danish, into <build>/screenshots:
# a first start, the window at its minimum size, a running crawl in the Logs, Status and Files
# modes, the frame with an open menu, the About box and every sheet's pages.
#   tools/screenshots.sh [build folder]     (default: build)
set -eu
build=${1:-build}
tests="$build/tests/ui_gui_tests"
if [ ! -x "$tests" ]; then
  echo "no $tests: build the desktop program's tests first (-DNG_BUILD_GUI=ON)" >&2
  exit 1
fi
out="$(cd "$build" && pwd)/screenshots"
mkdir -p "$out"
filter='ViewsScreenshotTest.*:LanguageTest.Screenshots*:LanguageTest.AboutBox*:SheetCommandsTest.*'
for lang in en_US da_DK; do
  env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG="$lang.UTF-8" NO_AT_BRIDGE=1 \
    GSETTINGS_BACKEND=memory NG_SCREENSHOT_DIR="$out" \
    xvfb-run -a -s "-screen 0 1280x800x24" "$tests" --gtest_filter="$filter" --gtest_brief=1
done
echo "pictures in $out"
