# cmake --install of BUILD into a scratch DESTDIR under WORK, then the files a desktop needs are
# where the desktop looks and pass the validators it trusts.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${WORK} ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
set(root ${WORK}/usr)

set(expected
  bin/melodrome bin/melodrome-cli share/melodrome/Plugins/English.rcc
  share/doc/melodrome/readme.htm share/doc/melodrome/Lisezmoi.htm
  "share/doc/melodrome/CSV sample.edf" "share/doc/melodrome/HTML sample.edf"
  share/doc/melodrome/copyright share/doc/melodrome/changelog.gz
  share/applications/melodrome.desktop share/metainfo/${APPSTREAM_ID}.metainfo.xml
  share/man/man1/melodrome.1.gz share/man/man1/melodrome-cli.1.gz
  share/icons/hicolor/scalable/apps/melodrome.svg)
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/melodrome.png)
endforeach()
foreach(path ${expected})
  if(NOT EXISTS "${root}/${path}")
    message(SEND_ERROR "not installed: ${path}")
  endif()
endforeach()

# Each PNG is as large as the folder it sits in says (the icon theme trusts the folder).
foreach(size 16 22 24 32 48 64 128 256)
  file(READ ${root}/share/icons/hicolor/${size}x${size}/apps/melodrome.png header LIMIT 24 HEX)
  string(SUBSTRING ${header} 32 16 dimensions)
  string(SUBSTRING ${dimensions} 0 8 w)
  string(SUBSTRING ${dimensions} 8 8 h)
  math(EXPR w "0x${w}")
  math(EXPR h "0x${h}")
  if(NOT w EQUAL size OR NOT h EQUAL size)
    message(SEND_ERROR "the ${size}x${size} icon is ${w}x${h}")
  endif()
endforeach()

foreach(check
    "desktop-file-validate;${root}/share/applications/melodrome.desktop"
    "appstreamcli;validate;--no-net;${root}/share/metainfo/${APPSTREAM_ID}.metainfo.xml"
    "${root}/bin/melodrome-cli;--version")
  execute_process(COMMAND ${check} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(SEND_ERROR "${check}: ${out}")
  endif()
endforeach()

# The manual pages render without a complaint from the formatter.
foreach(page melodrome melodrome-cli)
  execute_process(COMMAND man --warnings -E UTF-8 -l ${root}/share/man/man1/${page}.1.gz
    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
  if(NOT result EQUAL 0 OR NOT warnings STREQUAL "" OR NOT text MATCHES "SYNOPSIS")
    message(SEND_ERROR "man ${page}: ${warnings}")
  endif()
endforeach()

# The installed program finds the English plug-in in share/melodrome/Plugins beside its bin/.
file(MAKE_DIRECTORY ${WORK}/music)
file(WRITE ${WORK}/melodrome.ini "[Setup]\nPlugin=English.rcc\n[MP3]\nFilePath=${WORK}/music\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env MELODROME_INI=${WORK}/melodrome.ini QT_QPA_PLATFORM=offscreen
          LANG=C.UTF-8 ${root}/bin/melodrome --dump-texts
  RESULT_VARIABLE result OUTPUT_VARIABLE texts ERROR_QUIET TIMEOUT 60)
if(NOT result EQUAL 0 OR NOT texts MATCHES "menu\t&File\n")
  message(SEND_ERROR "the installed program did not load its English plug-in:\n${texts}")
endif()
file(REMOVE_RECURSE ${WORK})
