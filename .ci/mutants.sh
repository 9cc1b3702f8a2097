#!/usr/bin/env bash
# Mutation stage: every check in src/ must be guarded by a test. The stage is
# .ci/mutants.py, which says how; the mutants no test can catch are written
# down in .ci/mutants.known.
set -euo pipefail
exec python3 "$(dirname "$0")/mutants.py" "$@"
