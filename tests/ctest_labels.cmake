# SPDX-License-Identifier: MIT
# Read by ctest after the discovered tests: each test's label, by what it runs, and the order.
#   unit       in the test process or a short run of the program: the quick loop (ctest -L unit)
#   real-time  the program played on real time, in a window under Xvfb or in a terminal
#   recording  the built program recording for seconds, or its video module encoding
#   whole-run  a whole run of the demo (also real-time or recording): the longest
#   build      what the build and install themselves promise (labelled in tests/CMakeLists.txt)
set(real_time_suites "^(Window|TitlePicture|BreakKeys|Endings|Terminal(Detection|SlowLink|Stalled|Picture|Placement|Environment|Output|SplitKey|Endings|Run|Stops|Texts))")
set(recording_suites "^(FolderRecording|RecordingSizes|VideoSync|VideoRecording|RepeatedRecording|GifCapture|AviCapture|StreamCapture|RecorderFaults|FromRecording|VideoTargets|RecordingOutOfMemory|InterruptedRecording|VideoSpeed)")
foreach(test IN LISTS kelmori_tests_TESTS kelmori_media_tests_TESTS)
  # The suite, without a parameterised test's prefix.
  string(REGEX REPLACE "^[A-Za-z]+/" "" suite "${test}")
  string(REGEX REPLACE "\\..*" "" suite "${suite}")
  set(labels "")
  if(suite MATCHES "${real_time_suites}")
    list(APPEND labels real-time)
  elseif(suite MATCHES "${recording_suites}" OR test MATCHES "^Recorder\\.Writes")
    list(APPEND labels recording)
  else()
    list(APPEND labels unit)
  endif()
  if(test MATCHES "\\.A?WholeRun[A-Z]|^FolderRecording\\.TwoAtOnce")
    list(APPEND labels whole-run)
  endif()
  set_tests_properties("${test}" PROPERTIES LABELS "${labels}")
  # The whole runs take about 70 s of real time each and little CPU; started first, they run
  # beside the rest of the suite instead of after it. (ctest orders by the costs it records,
  # but a fresh clone has none.)
  if(test MATCHES "^(Window|Terminal)Run\\..*WholeRun")
    set_tests_properties("${test}" PROPERTIES COST 1000)
  endif()
endforeach()
