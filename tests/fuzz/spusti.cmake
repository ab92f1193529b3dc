# Runs one libFuzzer harness as a test (cmake -P):
#   HARNESS    the harness program
#   SEMENA     the committed seeds (read only: libFuzzer never writes there)
#   PRACOVNY   a folder of the build for this run, emptied first
#   GENEROVANE comma-separated reproducers to write into PRACOVNY first:
#              hlboke_pole     {"nastavenia": 100,000 nested arrays}
#              dlhy_text       {"token": a 2 MB string}, also as the whole input
#              opakovane_kluce an object of 96 KB of one key repeated
#   BEHOV      inputs of the mutation run (0: none)
# First every seed and reproducer runs once, whole; then the mutation run
# starts from the seeds with a fixed random seed, so that a run repeats.

foreach(_p HARNESS SEMENA PRACOVNY BEHOV)
  if(NOT DEFINED ${_p})
    message(FATAL_ERROR "spusti.cmake: ${_p} is missing")
  endif()
endforeach()
if(NOT EXISTS ${HARNESS})
  message(FATAL_ERROR "no harness ${HARNESS}: build the project first")
endif()

file(REMOVE_RECURSE ${PRACOVNY})
file(MAKE_DIRECTORY ${PRACOVNY}/generovane ${PRACOVNY}/korpus)

string(REPLACE "," ";" GENEROVANE "${GENEROVANE}")
foreach(_g IN LISTS GENEROVANE)
  if(_g STREQUAL "hlboke_pole")
    string(REPEAT "[" 100000 _otvor)
    string(REPEAT "]" 100000 _zatvor)
    file(WRITE ${PRACOVNY}/generovane/hlboke_pole.json "{\"nastavenia\":${_otvor}${_zatvor}}")
  elseif(_g STREQUAL "dlhy_text")
    string(REPEAT "0123456789" 200000 _text)
    file(WRITE ${PRACOVNY}/generovane/dlhy_text.json "{\"token\":\"${_text}\"}")
    file(WRITE ${PRACOVNY}/generovane/dlhy_text.txt "${_text}")
  elseif(_g STREQUAL "opakovane_kluce")
    string(REPEAT "\"token\":\"hodnota\"," 5000 _kluce)
    file(WRITE ${PRACOVNY}/generovane/opakovane_kluce.json "{${_kluce}\"url\":\"u\"}")
  else()
    message(FATAL_ERROR "spusti.cmake: unknown reproducer ${_g}")
  endif()
endforeach()

file(GLOB _semena ${SEMENA}/*)
file(GLOB _generovane ${PRACOVNY}/generovane/*)
set(_vstupy ${_semena} ${_generovane})
list(LENGTH _vstupy _pocet)
message(STATUS "${_pocet} seeds and reproducers, each once")
execute_process(
  COMMAND ${HARNESS} -timeout=120 -rss_limit_mb=4096 -artifact_prefix=${PRACOVNY}/ ${_vstupy}
  RESULT_VARIABLE _vysledok OUTPUT_VARIABLE _vystup ERROR_VARIABLE _vystup)
if(NOT _vysledok EQUAL 0)
  message(FATAL_ERROR "a seed or reproducer failed (${_vysledok}):\n${_vystup}")
endif()

if(BEHOV GREATER 0)
  message(STATUS "mutation run of ${BEHOV} inputs")
  execute_process(
    COMMAND ${HARNESS} -runs=${BEHOV} -seed=1 -max_len=4096 -timeout=120 -max_total_time=300
            -artifact_prefix=${PRACOVNY}/ ${PRACOVNY}/korpus ${SEMENA}
    RESULT_VARIABLE _vysledok OUTPUT_VARIABLE _vystup ERROR_VARIABLE _vystup)
  if(NOT _vysledok EQUAL 0)
    message(FATAL_ERROR "the mutation run found a failing input (${_vysledok}), kept in ${PRACOVNY}:\n${_vystup}")
  endif()
  string(REGEX MATCH "Done [0-9]+ runs in [0-9]+ second" _hotovo "${_vystup}")
  message(STATUS "${_hotovo}")
endif()
