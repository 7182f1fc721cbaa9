#!/usr/bin/env bash
# Every relative link of the README and of docs/*.md, `[text](path)` or `![text](path)`, must lead
# to a file or folder of the repository; a page moved or renamed without its links fails here.
#
#   scripts/check-links.sh
set -euo pipefail
cd "$(dirname "$0")/.."

broken=0
for page in README.md docs/*.md; do
  [[ -e $page ]] || continue
  folder=$(dirname "$page")
  # Links as Markdown writes them; web addresses and anchors within the page are not files.
  while IFS= read -r target; do
    target=${target%%#*}
    [[ -z $target || $target == *://* || $target == mailto:* ]] && continue
    if [[ ! -e $folder/$target ]]; then
      echo "$page: the link to $target leads nowhere" >&2
      broken=1
    fi
  done < <(grep -oE '\]\([^)[:space:]]+' "$page" | sed 's/^](//')
done
if ((broken)); then
  exit 1
fi
echo "Links of README.md and docs/: every one leads to a file"
