#!/usr/bin/env bash
# Runs a fuzzer for a short while (TARVEL_FUZZ_SECONDS, default 20).
# Usage: run-fuzzer.sh FUZZER WORK_CORPUS KEPT_INPUTS SEED_DIR [SEED_GLOB]
# Inputs that once failed are kept in KEPT_INPUTS and replayed first; the files
# of SEED_DIR that match SEED_GLOB (default *.exe, the PE fixtures) seed the
# working corpus.
set -euo pipefail
fuzzer=$1 corpus=$2 kept=$3 seeds=$4 glob=${5:-*.exe}
seconds=${TARVEL_FUZZ_SECONDS:-20}
rss=${TARVEL_FUZZ_RSS_MB:-1024}

mkdir -p "$corpus"
# shellcheck disable=SC2086 # the glob is meant to expand
cp -f "$seeds"/$glob "$corpus"/ 2>/dev/null || true
if compgen -G "$kept/*" >/dev/null; then
    "$fuzzer" -runs=0 "$kept"/*
fi
exec "$fuzzer" -max_total_time="$seconds" -timeout=5 -rss_limit_mb="$rss" -max_len=65536 \
     -print_final_stats=1 "$corpus"
