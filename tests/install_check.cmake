# Installs the build into a scratch prefix and checks what lands there: the binary, which
# reports the project's version, the video module, with which it records a short video, the manual page with that version and every option of
# --help, the desktop entry.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(file bin/kelmori ${LIBDIR}/kelmori/kelmori-video.so share/man/man1/kelmori.1
             share/applications/kelmori.desktop)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
execute_process(COMMAND ${PREFIX}/bin/kelmori --version OUTPUT_VARIABLE version)
if(NOT version STREQUAL "kelmori ${VERSION}\n")
  message(FATAL_ERROR "the installed binary says '${version}', not kelmori ${VERSION}")
endif()
# The installed binary finds the installed module, not the one in the build tree.
execute_process(COMMAND ${PREFIX}/bin/kelmori --record ${PREFIX}/short.mp4 --quiet --size 160x120
                        --fps 5 --keys 0.5:break,1:space
                RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed OR NOT EXISTS ${PREFIX}/short.mp4)
  message(FATAL_ERROR "the installed binary cannot record a video: ${errors}")
endif()
file(READ ${PREFIX}/share/man/man1/kelmori.1 manual)
if(NOT manual MATCHES "\"kelmori ${VERSION}\"")
  message(FATAL_ERROR "the manual page does not carry version ${VERSION}")
endif()
# Every option of --help is in the manual page (where roff writes each '-' as '\-').
execute_process(COMMAND ${PREFIX}/bin/kelmori --help OUTPUT_VARIABLE help)
string(REGEX MATCHALL "\n  --[a-z-]+" options "${help}")
foreach(option ${options})
  string(STRIP "${option}" option)
  string(REPLACE "-" "\\-" written "${option}")
  string(FIND "${manual}" "${written}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the manual page does not describe ${option}")
  endif()
endforeach()
file(READ ${PREFIX}/share/applications/kelmori.desktop entry)
if(NOT entry MATCHES "\nExec=kelmori\n")
  message(FATAL_ERROR "the desktop entry does not start kelmori")
endif()
file(REMOVE_RECURSE ${PREFIX})
