# Runs a fuzz target once on each of its seeds (-runs=0) and checks what libFuzzer reports of
# them ("INFO: seed corpus: files: N min: Ab max: Bb ..."): the largest seed holds at least
# SEED_BYTES bytes (a whole table, state block or preset) and MAX_LEN, the length the fuzz
# run allows, holds it.
#   cmake -DFUZZER=<program> -DMAX_LEN=<n> -DSEED_BYTES=<n> -DSEEDS=<folder>[;<folder>...]
#         -P check_fuzz_seeds.cmake
execute_process(
  COMMAND ${FUZZER} -runs=0 -max_len=${MAX_LEN} ${SEEDS}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "exit ${status}\n${out}\n${err}")
endif()
string(REGEX MATCH "INFO: seed corpus: files: ([0-9]+) min: [0-9]+b max: ([0-9]+)b" line "${err}")
if(NOT line)
  message(FATAL_ERROR "no seed corpus was read\n${err}")
endif()
set(files ${CMAKE_MATCH_1})
set(largest ${CMAKE_MATCH_2})
if(largest LESS SEED_BYTES)
  message(FATAL_ERROR "the largest of ${files} seeds has ${largest} bytes, fewer than ${SEED_BYTES}")
endif()
if(MAX_LEN LESS largest)
  message(FATAL_ERROR "inputs of at most ${MAX_LEN} bytes do not hold the largest seed (${largest} bytes)")
endif()
message(STATUS "${files} seeds, the largest ${largest} bytes; inputs up to ${MAX_LEN} bytes")
