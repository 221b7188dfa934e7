# The compiled-in resource tree: ":/fonts/" and ":/images/".
#
# Fonts come from the system's font packages at build time (fonts-manrope and
# fonts-lato, both under the SIL Open Font Licence); they are copied into the
# build tree and aliased by a generated .qrc. Images are committed PNGs drawn
# by tools/imagegen.

set(QUILO_FONT_DIR_MANROPE "/usr/share/fonts/truetype/manrope" CACHE PATH "Folder holding the Manrope TTF files")
set(QUILO_FONT_DIR_LATO "/usr/share/fonts/truetype/lato" CACHE PATH "Folder holding the Lato TTF files")

set(QUILO_FONTS_OUT ${CMAKE_CURRENT_BINARY_DIR}/resources/fonts)
file(MAKE_DIRECTORY ${QUILO_FONTS_OUT})

# alias|source folder|file
set(QUILO_FONT_TABLE
  "unisansregular|${QUILO_FONT_DIR_MANROPE}|Manrope-Regular.ttf"
  "unisansbold|${QUILO_FONT_DIR_MANROPE}|Manrope-Bold.ttf"
  "unisansbook|${QUILO_FONT_DIR_MANROPE}|Manrope-Light.ttf"
  "Lato-Black|${QUILO_FONT_DIR_LATO}|Lato-Black.ttf"
  "Lato-Regular|${QUILO_FONT_DIR_LATO}|Lato-Regular.ttf"
  "Lato-Bold|${QUILO_FONT_DIR_LATO}|Lato-Bold.ttf"
  "Lato-Light|${QUILO_FONT_DIR_LATO}|Lato-Light.ttf"
  "Lato-Hairline|${QUILO_FONT_DIR_LATO}|Lato-Hairline.ttf")

set(QUILO_FONT_QRC_ENTRIES "")
foreach(entry ${QUILO_FONT_TABLE})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 alias)
  list(GET parts 1 folder)
  list(GET parts 2 file)
  if(EXISTS "${folder}/${file}")
    configure_file("${folder}/${file}" "${QUILO_FONTS_OUT}/${file}" COPYONLY)
    string(APPEND QUILO_FONT_QRC_ENTRIES "    <file alias=\"${alias}\">${file}</file>\n")
  else()
    # The program logs the missing font at start and falls back to matching.
    message(WARNING "Font ${folder}/${file} not found (install fonts-manrope and fonts-lato): \":/fonts/${alias}\" stays out of the resource tree")
  endif()
endforeach()

# The OFL texts travel with the copied fonts.
foreach(pkg fonts-manrope fonts-lato)
  if(EXISTS "/usr/share/doc/${pkg}/copyright")
    configure_file("/usr/share/doc/${pkg}/copyright" "${QUILO_FONTS_OUT}/${pkg}.copyright" COPYONLY)
  endif()
endforeach()

set(QUILO_FONTS_QRC ${QUILO_FONTS_OUT}/fonts.qrc)
file(WRITE ${QUILO_FONTS_QRC}.in
  "<!DOCTYPE RCC><RCC version=\"1.0\">\n  <qresource prefix=\"/fonts\">\n${QUILO_FONT_QRC_ENTRIES}  </qresource>\n</RCC>\n")
# Rewritten only when it changes, so rcc does not rerun on every configure.
configure_file(${QUILO_FONTS_QRC}.in ${QUILO_FONTS_QRC} COPYONLY)

add_library(quilo_resources OBJECT
  ${CMAKE_CURRENT_SOURCE_DIR}/src/resources/images.qrc
  ${QUILO_FONTS_QRC})
target_link_libraries(quilo_resources PRIVATE Qt5::Core)
set_target_properties(quilo_resources PROPERTIES AUTORCC ON AUTOMOC OFF AUTOUIC OFF)

if(WIN32)
  # The executable carries the application icon as a Windows icon resource.
  set(QUILO_WIN_RESOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/resources/Quilo.rc)
endif()

# Redraws the committed pictograms: build the target, then run
#   quilo-imagegen <source dir>/src/resources/images
add_executable(quilo-imagegen EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/tools/imagegen/main.cpp)
target_link_libraries(quilo-imagegen PRIVATE quilo_build_policy Qt5::Gui)
