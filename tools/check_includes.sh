#!/usr/bin/env bash
# Fails when a source file includes against the dependency arrows
# platform <- settings <- core <- links <- fetch <- front ends, when a wx GUI header appears
# outside the desktop program's folders, or when the desktop program's files include each other
# in a circle (a view reaches another view through the document, never through the frame).
set -u
cd "$(dirname "$0")/.."
declare -A allowed=(
  [platform]="platform"
  [settings]="platform settings"
  [core]="platform settings core"
  [links]="platform settings core links"
  [fetch]="platform settings core links fetch"
  [cli]="platform settings core links fetch cli"
  [platform_gui]="platform platform_gui"
  [ui]="platform platform_gui settings core links fetch ui sheets"
  [sheets]="platform platform_gui settings core links fetch sheets"
)
# wxBase headers the non-GUI platform library may use.
wx_base='^wx/(init|fileconf|string|config|confbase|msw/regconf|utils|filename|stdpaths|log)\.h$'
status=0
for dir in src/*/; do
  folder=$(basename "$dir")
  ok=${allowed[$folder]:-}
  if [ -z "$ok" ]; then echo "check_includes: unknown folder src/$folder" >&2; status=1; continue; fi
  while IFS=: read -r file line text; do
    inc=$(sed -E 's/.*#include[[:space:]]*[<"]([^>"]+)[>"].*/\1/' <<<"$text")
    top=${inc%%/*}
    unit=$folder allow=$ok
    # The desktop program's window-free rules (src/ui/*_rules.*, the library ui_rules, which
    # links no wx library) see one another and nothing else of the tree.
    if [ "$folder" = ui ] && [[ $file =~ _rules\.(h|cpp)$ ]]; then unit=ui_rules allow=ui; fi
    if [ -d "src/$top" ] && [ "$inc" != "$top" ]; then
      if ! grep -qw -- "$top" <<<"$allow" ||
         { [ "$unit" = ui_rules ] && ! [[ $inc =~ _rules\.h$ ]]; }; then
        echo "$file:$line: $unit may not include $inc" >&2; status=1
      fi
    elif [ "$top" = "wx" ]; then
      case "$unit" in
        ui|sheets|platform_gui) ;;
        platform) grep -qE "$wx_base" <<<"$inc" || { echo "$file:$line: wx GUI header $inc in platform" >&2; status=1; } ;;
        *) echo "$file:$line: $unit may not include $inc" >&2; status=1 ;;
      esac
    fi
  done < <(grep -n -H -E '^[[:space:]]*#[[:space:]]*include' -r "$dir" --include='*.h' --include='*.cpp' || true)
done
# One node per file pair (x.h and x.cpp): an edge for every "ui/..." include of another pair.
loop=$(grep -H -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"ui/' src/ui/*.h src/ui/*.cpp |
  sed -E 's#^src/ui/([^.:]+)\.[a-z]+:.*"ui/([^."]+)\.h".*#\1 \2#' | awk '$1 != $2' |
  tsort 2>&1 >/dev/null)
if [ -n "$loop" ]; then
  echo "check_includes: src/ui includes in a circle:" >&2
  sed -n 's/^tsort: //p' <<<"$loop" | awk '/input contains a loop/ { if (l) print "  " l; l = ""; next }
    { l = l ? l " -> " $0 : $0 } END { if (l) print "  " l }' >&2
  status=1
fi
[ $status -eq 0 ] && echo "check_includes: ok"
exit $status
