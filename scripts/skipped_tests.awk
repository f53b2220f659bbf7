# Lists each GoogleTest case that skipped, with its reason, from the output of test programs
# (CTest's Testing/Temporary/LastTest.log): one "NAME: REASON" line per skip, then how many
# cases passed, skipped and failed in all.
/^\[ RUN      \] / { name = $4; reason = ""; taking = 0; next }
/^\[  PASSED  \] [0-9]+ tests?\.$/ { passed += $4; next }
/^\[  SKIPPED \] [0-9]+ tests?, listed below:$/ { skipped += $4; next }
/^\[  FAILED  \] [0-9]+ tests?, listed below:$/ { failed += $4; next }
/: Skipped$/ { taking = 1; next }
/^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
  if (taking) print "  " name ": " reason
  taking = 0
  next
}
taking { reason = reason (reason == "" ? "" : " ") $0 }
END { printf "cases in the suites' own processes - passed %d, skipped %d, failed %d\n", passed, skipped, failed }
