#!/usr/bin/env bash
# lint-shell.sh: ShellCheck, at its default severity (style and up), over every shell script of
# the tree: those git tracks (every file of the tree when it is no git checkout, as in a copy
# made with git archive) named *.sh or *.bash or whose first line runs sh, bash, dash or ksh.
# Prints each finding and one line of verdict; exits 1 on any finding.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
command -v shellcheck >/dev/null || { echo "lint-shell: needs shellcheck (bash scripts/setup.sh test)" >&2; exit 2; }

files() {
  if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$top" ]; then
    git ls-files -z
  else
    find . \( -path ./.git -o -path './build*' \) -prune -o -type f -printf '%P\0'
  fi
}
shebang='^#![[:space:]]*(/usr)?/bin/(env[[:space:]]+)?(sh|bash|dash|ksh)([[:space:]]|$)'
scripts=()
while IFS= read -r -d '' file; do
  if [ ! -f "$file" ] || [ -L "$file" ]; then continue; fi
  case "$file" in
    *.sh | *.bash) scripts+=("$file") ;;
    *) first=$(head -c 200 -- "$file" | head -n 1 | tr -d '\0')
       [[ $first =~ $shebang ]] && scripts+=("$file") ;;
  esac
done < <(files)
[ ${#scripts[@]} -gt 0 ] || { echo "lint-shell: no shell script found in $top" >&2; exit 2; }

status=0
out=$(shellcheck -f gcc -- "${scripts[@]}") || status=$?
if [ "$status" -eq 0 ]; then
  echo "lint-shell: ${#scripts[@]} shell scripts, ShellCheck $(shellcheck --version | sed -n 's/^version: //p') finds nothing"
  exit 0
fi
[ -n "$out" ] && echo "$out"
if [ "$status" -ne 1 ] || [ -z "$out" ]; then
  echo "lint-shell: shellcheck failed (status $status) on ${#scripts[@]} shell scripts" >&2
  exit 2
fi
echo "lint-shell: ShellCheck findings: $(grep -c . <<<"$out"), in $(cut -d: -f1 <<<"$out" | sort -u | wc -l) of ${#scripts[@]} shell scripts"
exit 1
