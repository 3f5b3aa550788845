#!/usr/bin/env bash
# Fails when source files include one another in a circle. A header and its
# .cpp count as one piece, which includes another when any of its files does.
set -u
cd "${1:-$(dirname "$0")/..}"
edges=$(grep -HoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' -r --include='*.h' --include='*.cpp' \
          --exclude-dir='build*' --exclude-dir=.git --exclude-dir=node_modules . |
        sed -E 's|^\./||; s/^([^:]+)\.[a-z]+:.*"([^"]+)\.[a-z]+"$/\1 \2/' | awk '$1 != $2')
loops=$(tsort <<<"$edges" 2>&1 >/dev/null)
if [[ -n $loops ]]; then
  echo "includes in a circle:"
  echo "$loops"
  exit 1
fi
