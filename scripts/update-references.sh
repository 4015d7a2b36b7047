#!/usr/bin/env bash
# Takes new reference screenshots: runs the tests that compare pictures with
# KERFO_UPDATE_REFERENCES=1 under Xvfb, so that each comparison writes its
# picture over tests/references/<name>.png. Look at the changed pictures
# (git diff --stat tests/references, then open them) before committing.
#
#     scripts/update-references.sh [builddir] [ctest -R pattern]
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
pattern="${2:-Reference}"
cmake --build "$dir" -j2
export KERFO_UPDATE_REFERENCES=1
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  ctest --test-dir "$dir" --output-on-failure -j1 -R "$pattern"
git status --short tests/references
