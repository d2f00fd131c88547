# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix and checks what lands there: the binary, which
# reports the project's version, the video module, with which it records a short video, the
# manual page with that version and every option of --help, the desktop entry and its icons.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(file bin/kelmori ${LIBDIR}/kelmori/kelmori-video.so share/man/man1/kelmori.1.gz
             share/applications/kelmori.desktop share/icons/hicolor/48x48/apps/kelmori.png
             share/icons/hicolor/256x256/apps/kelmori.png share/doc/kelmori/copyright)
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
execute_process(COMMAND gzip -dc ${PREFIX}/share/man/man1/kelmori.1.gz OUTPUT_VARIABLE manual)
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
if(NOT entry MATCHES "\nIcon=kelmori\n")
  message(FATAL_ERROR "the desktop entry does not name the kelmori icon")
endif()
# Each icon is a square PNG of its folder's size.
foreach(size 48 256)
  file(READ ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/kelmori.png header LIMIT 24 HEX)
  math(EXPR expected_hex "${size}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${header}" 32 16 dimensions)
  string(REPLACE "0x" "" expected_hex "${expected_hex}")
  string(LENGTH "${expected_hex}" digits)
  math(EXPR pad "8 - ${digits}")
  string(REPEAT "0" ${pad} zeros)
  if(NOT dimensions STREQUAL "${zeros}${expected_hex}${zeros}${expected_hex}")
    message(FATAL_ERROR "the ${size}x${size} icon is ${dimensions}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
