#!/usr/bin/env bash
# Runs the PE reader fuzzer for a short while.
# Usage: run-fuzzer.sh FUZZER WORK_CORPUS KEPT_INPUTS PE_FIXTURES
# Inputs that once failed are kept in KEPT_INPUTS and replayed first; the PE
# fixtures seed the working corpus.
set -euo pipefail
fuzzer=$1 corpus=$2 kept=$3 fixtures=$4
seconds=${TARVEL_FUZZ_SECONDS:-20}

mkdir -p "$corpus"
cp -f "$fixtures"/*.exe "$corpus"/ 2>/dev/null || true
if compgen -G "$kept/*" >/dev/null; then
    "$fuzzer" -runs=0 "$kept"/*
fi
exec "$fuzzer" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 -max_len=65536 \
     -print_final_stats=1 "$corpus"
