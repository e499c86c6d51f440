#!/usr/bin/env bash
# The desktop program under Wine, driven from the X side (run inside xvfb-run by test.sh): the
# frame appears, Ctrl+N opens the HTML Scan sheet, a URL copied to the clipboard opens a sheet,
# and after the frame is closed the profile stands in Wine's registry with its value types.
# Screenshots go to build-windows/screenshots/. Exits non-zero at the first check that fails.
#   tools/windows/desktop_check.sh PROGRAM.exe
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
program=$1
shots="$root/build-windows/screenshots"
mkdir -p "$shots"
key='HKCU\Software\Ostervang\Netgarner'
wine_pid=""

fail() {
  echo "desktop check: $*" >&2
  import -window root "$shots/failed.png" 2>/dev/null || true
  [ -n "$wine_pid" ] && kill "$wine_pid" 2>/dev/null
  exit 1
}
# wait_window PATTERN SECONDS: prints the id of the first window whose name matches.
wait_window() {
  local id
  for _ in $(seq 1 $(($2 * 4))); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.25
  done
  return 1
}
# wait_gone ID SECONDS
wait_gone() {
  for _ in $(seq 1 $(($2 * 4))); do
    xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
    xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable" || return 0
    sleep 0.25
  done
  return 1
}
press() {  # press WINDOW KEYS...
  local window=$1
  shift
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  xdotool key --clearmodifiers "$@"
}

# profile: the key as regedit exports it (UTF-16 turned UTF-8): the console's output of
# 'reg query' is in the OEM code page, which holds few letters beyond ASCII.
profile() {
  local file="$root/build-windows/profile.reg"
  rm -f "$file"
  "$here/wine-run.sh" reg export "$key" "Z:${file//\//\\}" /y >/dev/null 2>&1 ||
    fail "the key $key cannot be exported"
  iconv -f UTF-16 -t UTF-8 "$file" | tr -d '\r'
}
check_profile() {
  local text line
  text=$(profile)
  for line in "$@"; do
    grep -qxF -- "$line" <<<"$text" || fail "no line '$line' in the profile:"$'\n'"$text"
  done
}

# A first start: no profile yet.
"$here/wine-run.sh" reg delete "$key" /f >/dev/null 2>&1 || true

"$here/wine-run.sh" "$program" &
wine_pid=$!
frame=$(wait_window '^Netgarner' 60) || fail "the frame did not appear within 60 s"
echo "ok: the frame appears"
sleep 1
import -window root "$shots/frame.png"

press "$frame" ctrl+n
sheet=$(wait_window '^HTML Scan Properties$' 20) || fail "Ctrl+N opened no HTML Scan sheet"
echo "ok: Ctrl+N opens the HTML Scan sheet"
sleep 1
import -window root "$shots/frame-and-sheet.png"
press "$sheet" Escape
wait_gone "$sheet" 10 || fail "the HTML Scan sheet did not close on Escape"

# Wine hands the X clipboard on to the Windows one, whose listeners are told.
printf '%s' "http://127.0.0.1:9/photos/pic07.jpg" | xclip -selection clipboard -i
sheet=$(wait_window '^Image Scan Properties$' 20) || fail "an image URL on the clipboard opened no Image Scan sheet"
echo "ok: an image URL on the clipboard opens the Image Scan sheet"
import -window root "$shots/clipboard-sheet.png"
press "$sheet" Escape
wait_gone "$sheet" 10 || fail "the clipboard's sheet did not close on Escape"
# Let go of the clipboard (xclip serves it until then).
printf '' | xclip -selection clipboard -i -loops 1 >/dev/null 2>&1 &
sleep 0.5

close_frame() {
  press "$frame" alt+F4
  for _ in $(seq 1 80); do
    kill -0 "$wine_pid" 2>/dev/null || break
    sleep 0.25
  done
  kill -0 "$wine_pid" 2>/dev/null && fail "the program did not end within 20 s of Alt+F4"
  wait "$wine_pid" || fail "the program ended with an error"
  wine_pid=""
}
close_frame
echo "ok: the frame closes"

"$here/wine-run.sh" reg query "$key\\Settings" >/dev/null 2>&1 || fail "no key $key\\Settings"
check_profile '"Threads"=dword:00000004' '"AgentName"="Sitevore"' '"DownloadPath"="C:\\Download"' \
  '"PreventOutsideURL"=dword:00000001' '"FileExtensions"="mp3;jpg;jpeg;jpe;gif;bmp;png"'
echo "ok: the profile is in Wine's registry, numbers as REG_DWORD and texts as REG_SZ"

# A second start reads what the registry holds, a number as a DWORD and a text beyond ASCII,
# and the exit writes them back unchanged.
"$here/wine-run.sh" reg add "$key\\Settings" /v Threads /t REG_DWORD /d 7 /f >/dev/null
"$here/wine-run.sh" reg add "$key\\Settings" /v AgentName /t REG_SZ /d "Agent Æ€" /f >/dev/null
"$here/wine-run.sh" "$program" &
wine_pid=$!
frame=$(wait_window '^Netgarner' 60) || fail "the frame did not appear on the second start"
sleep 1
close_frame
check_profile '"Threads"=dword:00000007' '"AgentName"="Agent Æ€"'
echo "ok: a second start reads the DWORD and the text back and writes them unchanged"
