#!/usr/bin/env bash
# Shows that clang's thread-safety analysis really checks the session's locks (and that a step's
# result cannot be dropped): the probe compiles as it stands, and each of its faulty variants is
# refused with the expected message.
# Usage: tools/check_thread_safety.sh [clang++]
set -u
cd "$(dirname "$0")/.."
cxx=${1:-clang++}
probe=tests/core/thread_safety_probe.cpp
flags=(-std=c++20 -fsyntax-only -Wthread-safety -Werror -Isrc)
expected=(
  ""
  "reading variable 'm_queue' requires holding mutex 'session.m_csQueue'"
  "calling function 'AbortCurrentItem' requires holding mutex 'session.m_csSession'"
  "reading variable 'm_pCurrentItem' requires holding mutex 'session.m_csSession'"
  "calling function 'CheckBeforeFetch' requires holding mutex 'session.m_csSession'"
  "acquiring mutex 'session.m_csQueue' that is already held"
  "ignoring return value of function declared with 'nodiscard' attribute"
)
status=0
if ! out=$("$cxx" "${flags[@]}" -DPROBE=0 "$probe" 2>&1); then
  echo "check_thread_safety: the probe does not compile as it stands:" >&2
  echo "$out" >&2
  status=1
fi
for n in $(seq 1 $((${#expected[@]} - 1))); do
  if out=$("$cxx" "${flags[@]}" -DPROBE="$n" "$probe" 2>&1); then
    echo "check_thread_safety: probe $n compiled; expected: ${expected[$n]}" >&2
    status=1
  elif ! grep -qF -- "${expected[$n]}" <<<"$out"; then
    echo "check_thread_safety: probe $n was refused for another reason:" >&2
    echo "$out" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "check_thread_safety: ok"
exit $status
