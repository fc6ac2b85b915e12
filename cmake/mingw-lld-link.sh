#!/usr/bin/env bash
# Links a Windows program with lld instead of the cross toolchain's own linker, which its compiler
# driver can't be told to leave: the driver says how it would call its linker (start files,
# libraries, search paths) and lld gets the same, less the compiler's plug-in.
set -euo pipefail
link=("$@")
plan=$("$@" -### 2>&1 | grep -E '^ "?[^ ]*/collect2(\.exe)?"? ') || exec "${link[@]}"
eval "set -- $plan"
shift
args=()
while [ $# -gt 0 ]; do
  case $1 in
    -plugin) shift ;;
    -plugin-opt*) ;;
    *) args+=("$1") ;;
  esac
  shift
done
# Should lld refuse something the toolchain's linker takes, the program is linked as before.
ld.lld "${args[@]}" || exec "${link[@]}"
