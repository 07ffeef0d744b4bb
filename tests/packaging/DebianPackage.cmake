# cpack -G DEB in BUILD: the package's name, its control fields and its files.
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB -B ${WORK} --config ${BUILD}/CPackConfig.cmake
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(deb ${WORK}/melodrome_${VERSION}_amd64.deb)
if(NOT result EQUAL 0 OR NOT EXISTS ${deb})
  message(FATAL_ERROR "cpack made no ${deb}: ${out}")
endif()

execute_process(COMMAND dpkg-deb --field ${deb} Package Version Architecture Section Maintainer Depends Recommends
  Description OUTPUT_VARIABLE fields)
foreach(pattern
    "Package: melodrome\n" "Version: ${VERSION}\n" "Architecture: amd64\n" "Section: sound\n"
    "Maintainer: [^\n]+<[^\n]+@[^\n]+>\n"
    # Worked out from the programs by dpkg-shlibdeps, not written by hand.
    "Depends: [^\n]*libc6 \\(>= [^\n]*libqt6widgets6 \\(>= "
    # TagLib, which writes the ID3v2 tags.
    "Depends: [^\n]*libtag1v5"
    # And what they run: xdg-open opens the about box's link.
    "Depends: ([^\n]*, )?xdg-utils(,|\n)"
    "Recommends: qt6-translations-l10n\n"
    "Description: [^\n]+\n [^\n]+")
  if(NOT fields MATCHES "${pattern}")
    message(SEND_ERROR "control fields lack ${pattern}:\n${fields}")
  endif()
endforeach()

execute_process(COMMAND dpkg-deb --contents ${deb} OUTPUT_VARIABLE contents)
foreach(path ./usr/bin/melodrome ./usr/bin/melodrome-cli ./usr/share/melodrome/Plugins/English.rcc
    ./usr/share/applications/melodrome.desktop ./usr/share/doc/melodrome/copyright)
  if(NOT contents MATCHES " ${path}\n")
    message(SEND_ERROR "the package lacks ${path}")
  endif()
endforeach()
if(NOT contents MATCHES "root/root")
  message(SEND_ERROR "the package's files are not root's:\n${contents}")
endif()
file(REMOVE_RECURSE ${WORK})
