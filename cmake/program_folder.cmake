# Lays out the program's folder beside the executable in the build tree, and the same folder on install:
#   vitacard(.exe)  vitacard.ini  img100.gif  vitacard/trans.gif
set(VITACARD_FOLDER_FILES
    ${CMAKE_SOURCE_DIR}/assets/vitacard.ini
    ${CMAKE_SOURCE_DIR}/assets/img100.gif)
set(VITACARD_PAGE_FOLDER_FILES ${CMAKE_SOURCE_DIR}/assets/trans.gif)

set(_copied "")
foreach(f ${VITACARD_FOLDER_FILES})
    get_filename_component(n ${f} NAME)
    add_custom_command(OUTPUT ${VITACARD_PROGRAM_DIR}/${n}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${VITACARD_PROGRAM_DIR}/${n}
        DEPENDS ${f} VERBATIM)
    list(APPEND _copied ${VITACARD_PROGRAM_DIR}/${n})
endforeach()
foreach(f ${VITACARD_PAGE_FOLDER_FILES})
    get_filename_component(n ${f} NAME)
    add_custom_command(OUTPUT ${VITACARD_PROGRAM_DIR}/vitacard/${n}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${VITACARD_PROGRAM_DIR}/vitacard
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${VITACARD_PROGRAM_DIR}/vitacard/${n}
        DEPENDS ${f} VERBATIM)
    list(APPEND _copied ${VITACARD_PROGRAM_DIR}/vitacard/${n})
endforeach()
add_custom_target(vitacard_program_folder ALL DEPENDS ${_copied})
