# The two compiled help files, built from resources/help/<language>/ and the shared style.css with chmcmd (Debian:
# fp-utils) into <build>/help/, with the pictures drawn from their SVG sources.
find_program(CALVORA_CHMCMD chmcmd)
if(NOT CALVORA_CHMCMD OR NOT TARGET calvora_render_svg)
    message(STATUS "chmcmd (Debian: fp-utils) or Qt Svg not found: the help files are not built")
    return()
endif()

set(help_sources ${PROJECT_SOURCE_DIR}/resources/help)
set(help_output ${PROJECT_BINARY_DIR}/help)
set(help_files)
foreach(pair "en;clvra-e" "hu;clvra-h")
    list(GET pair 0 language)
    list(GET pair 1 name)
    set(stage ${CMAKE_CURRENT_BINARY_DIR}/help-${language})
    file(GLOB pages CONFIGURE_DEPENDS ${help_sources}/${language}/*)
    add_custom_command(
        OUTPUT ${help_output}/${name}.chm
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
        COMMAND ${CMAKE_COMMAND} -E copy_directory ${help_sources}/${language} ${stage}
        COMMAND ${CMAKE_COMMAND} -E copy ${help_sources}/style.css ${stage}/style.css
        COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/images ${help_output}
        COMMAND calvora_render_svg ${PROJECT_SOURCE_DIR}/resources/images/services/calvora-emblem.svg
            ${stage}/images/emblem.png 100 100
        COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${CALVORA_CHMCMD} --no-html-scan ${name}.hhp
        COMMAND ${CMAKE_COMMAND} -E copy ${stage}/${name}.chm ${help_output}/${name}.chm
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        DEPENDS ${pages} ${help_sources}/style.css ${PROJECT_SOURCE_DIR}/resources/images/services/calvora-emblem.svg
            calvora_render_svg
        COMMENT "Compiling the help file ${name}.chm"
        VERBATIM)
    list(APPEND help_files ${help_output}/${name}.chm)
endforeach()
# Installed into the product folder by cmake/CalvoraInstall.cmake, where the program looks.
add_custom_target(calvora_help_files ALL DEPENDS ${help_files})
