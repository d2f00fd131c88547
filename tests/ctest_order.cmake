# SPDX-License-Identifier: MIT
# Read by ctest after the discovered tests. The whole runs take about 70 s of real time each
# and little CPU; started first, they run beside the rest of the suite instead of after it.
# (ctest orders by the costs it records, but a fresh clone has none.)
foreach(test IN LISTS kelmori_tests_TESTS)
  if(test MATCHES "^(Window|Terminal)Run\\..*WholeRun")
    set_tests_properties("${test}" PROPERTIES COST 1000)
  endif()
endforeach()
