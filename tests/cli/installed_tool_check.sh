#!/usr/bin/env bash
# Installs a build with cmake --install into a fresh prefix and runs the
# README's commands with the installed tool from a folder that holds
# nothing: the tool must find its module and its scenes by itself.
#
#   tests/cli/installed_tool_check.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
mkdir -p "$work/elsewhere"
cmake --install "$build" --prefix "$prefix" >/dev/null
cd "$work/elsewhere"
tool=$prefix/bin/umbrafold

fail() {
  echo "installed tool: $*" >&2
  exit 1
}

"$tool" --version | grep -q '^umbrafold ' || fail "--version"
"$tool" info | grep -q 'Mav_Umbrafold:Render' || fail "info lists no servers"
"$tool" show scenes/demo.scene | grep -q 'light\.' || fail "show"
"$tool" render scenes/study.scene --size 40x30 --progress=none \
  -o study.png >/dev/null || fail "render"
[ -s study.png ] || fail "render wrote no image"
"$tool" set scenes/study.scene light.Lamp.size=2 -o mine.scene >/dev/null ||
  fail "set -o"
"$tool" show mine.scene | grep -q 'light.Lamp.size *= *2' ||
  fail "set did not change the copy"
# Written over in place, the installed copy is locked like any edited file:
# a lock another program holds refuses the write.
installed=$prefix/share/umbrafold/scenes/study.scene
touch "$(dirname "$installed")/.study.scene.lock"
if "$tool" set scenes/study.scene light.Lamp.size=2 -o "$installed" \
  >/dev/null 2>err.txt; then
  fail "set wrote over the installed copy while it was locked"
fi
grep -q 'holds the lock' err.txt || fail "no word of the lock: $(cat err.txt)"
rm "$(dirname "$installed")/.study.scene.lock"
"$tool" help render | grep -q -- '--size' || fail "help render"
[ -f "$prefix/share/doc/Umbrafold/scene-format.md" ] ||
  fail "scene-format.md not installed"
echo "installed tool: every README command works from another folder"
