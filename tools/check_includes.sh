#!/usr/bin/env bash
# Fails when a source file includes against the dependency arrows
# platform <- settings <- core <- links <- fetch <- front ends, or when a wx GUI header appears
# outside the desktop program's folders.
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
    if [ -d "src/$top" ] && [ "$inc" != "$top" ]; then
      if ! grep -qw -- "$top" <<<"$ok"; then
        echo "$file:$line: $folder may not include $inc" >&2; status=1
      fi
    elif [ "$top" = "wx" ]; then
      case "$folder" in
        ui|sheets|platform_gui) ;;
        platform) grep -qE "$wx_base" <<<"$inc" || { echo "$file:$line: wx GUI header $inc in platform" >&2; status=1; } ;;
        *) echo "$file:$line: $folder may not include $inc" >&2; status=1 ;;
      esac
    fi
  done < <(grep -n -H -E '^[[:space:]]*#[[:space:]]*include' -r "$dir" --include='*.h' --include='*.cpp' || true)
done
[ $status -eq 0 ] && echo "check_includes: ok"
exit $status
