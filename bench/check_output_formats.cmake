# Runs a benchmark program once per output format (console, json, csv) on the cases that
# FILTER selects, one iteration each, and checks that each format reports every case:
#   cmake -DPROGRAM=<bench> -DFILTER=<regex> -DCASES=<count> -P check_output_formats.cmake
# JSON: parses, CASES entries in "benchmarks". CSV: a header, then CASES rows (each starts
# with the quoted name). Console: CASES lines besides the table's head.
foreach(format console json csv)
  execute_process(
    COMMAND ${PROGRAM} --benchmark_format=${format} --benchmark_filter=${FILTER} --benchmark_min_time=0
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${format}: exit ${status}\n${out}\n${err}")
  endif()
  set(runs 0)
  if(format STREQUAL "json")
    string(JSON runs ERROR_VARIABLE json_error LENGTH "${out}" benchmarks)
    if(json_error)
      message(FATAL_ERROR "json: ${json_error}\n${out}")
    endif()
  else()
    string(REPLACE ";" "," out_lines "${out}")
    string(REPLACE "\n" ";" out_lines "${out_lines}")
    set(header "")
    foreach(line IN LISTS out_lines)
      if(format STREQUAL "csv")
        if(line MATCHES "^name,")
          set(header "${line}")
        elseif(line MATCHES "^\"")
          math(EXPR runs "${runs} + 1")
        endif()
      elseif(NOT line STREQUAL "" AND NOT line MATCHES "^(-+|Benchmark +Time.*)$")
        math(EXPR runs "${runs} + 1")
      endif()
    endforeach()
    if(format STREQUAL "csv" AND header STREQUAL "")
      message(FATAL_ERROR "csv: no header line\n${out}\n${err}")
    endif()
  endif()
  if(NOT runs EQUAL CASES)
    message(FATAL_ERROR "${format}: ${runs} runs reported, ${CASES} expected\n${out}\n${err}")
  endif()
  message(STATUS "${format}: ${runs} runs")
endforeach()
