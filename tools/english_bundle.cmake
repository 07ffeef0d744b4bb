# Builds the English resource plug-in OUTPUT with the resource compiler RCC, in the layout of
# resources/README.md: the texts of ROOT/english/ (its strings first, then the program's own
# English table, so that the plug-in's identification strings win and every other English text
# stays the program's), the program's accelerator tables and pictures, and no animation (string
# 1003 "NONE" keeps the program's clip). WORK is a scratch folder.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/strings)
file(READ ${ROOT}/english/strings/1033.txt own)
file(READ ${ROOT}/strings/1033.txt program)
file(WRITE ${WORK}/strings/1033.txt "${own}\n${program}")

set(entries "    <file alias=\"strings/1033.txt\">${WORK}/strings/1033.txt</file>\n")
file(GLOB texts RELATIVE ${ROOT}/english ${ROOT}/english/menus/*.txt ${ROOT}/english/dialogs/*.txt)
file(GLOB accelerators RELATIVE ${ROOT} ${ROOT}/menus/accel*.txt)
file(GLOB pictures RELATIVE ${ROOT} ${ROOT}/bitmaps/*.png ${ROOT}/icons/*.png)
foreach(rel ${texts})
  string(APPEND entries "    <file alias=\"${rel}\">${ROOT}/english/${rel}</file>\n")
endforeach()
foreach(rel ${accelerators} ${pictures})
  string(APPEND entries "    <file alias=\"${rel}\">${ROOT}/${rel}</file>\n")
endforeach()
file(WRITE ${WORK}/English.qrc "<RCC>\n  <qresource>\n${entries}  </qresource>\n</RCC>\n")

get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${RCC} -binary -o ${OUTPUT} ${WORK}/English.qrc RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "rcc failed on ${WORK}/English.qrc")
endif()
