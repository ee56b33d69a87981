# Lays out the program's folder beside the executable in the build tree, and the same folder on install:
#   vitacard(.exe)  vitacard-pageview(.so/.dll)  vitacard.ini  img100.gif  vitacard/trans.gif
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

# The program's icon, at the usual sizes, from its one SVG source (drawn by Qt SVG: tools/render_icon).
set(VITACARD_ICON_SIZES 16 24 32 48 64 128 256)
set(_icons "")
foreach(size ${VITACARD_ICON_SIZES})
    set(out ${CMAKE_BINARY_DIR}/icons/${size}x${size}/example.tavrel.Vitacard.png)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
        COMMAND render_icon ${CMAKE_SOURCE_DIR}/assets/vitacard.svg ${size} ${out}
        DEPENDS render_icon ${CMAKE_SOURCE_DIR}/assets/vitacard.svg VERBATIM)
    list(APPEND _icons ${out})
endforeach()
add_custom_target(vitacard_icons ALL DEPENDS ${_icons})
# The program shows the same pictures as its window icon.
set_source_files_properties(${_icons} PROPERTIES GENERATED TRUE)
qt_add_resources(vitacard_app vitacard_icons_resource PREFIX /icons BASE ${CMAKE_BINARY_DIR}/icons FILES ${_icons})
add_dependencies(vitacard_app vitacard_icons)

# Installing lays out the same program folder in the prefix: cmake --install build --prefix DIR
install(TARGETS vitacard vitacard_cli RUNTIME DESTINATION .)
# The page view's library sits beside the program, which loads it from there when it first shows a page.
install(TARGETS vitacard_page_view LIBRARY DESTINATION . RUNTIME DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/assets/img100.gif DESTINATION .)
# The setting holds the database password: readable by its owner only. A first run replaces the shipped
# password with one of the folder's own, so installing again (an update) keeps the file that is there;
# replacing it would lock the user out of the database.
install(CODE "
    set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    if(EXISTS \"\${folder}/vitacard.ini\")
        message(STATUS \"Kept: \${folder}/vitacard.ini (it holds this folder's database password)\")
    else()
        file(INSTALL DESTINATION \"\${folder}\" TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE
             FILES \"${CMAKE_SOURCE_DIR}/assets/vitacard.ini\")
    endif()
")
install(FILES ${VITACARD_PAGE_FOLDER_FILES} DESTINATION vitacard)
# The page folder lists the names of the people whose pages were saved: for its owner only, like its files.
install(CODE "
    file(CHMOD \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/vitacard\"
         PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
")

# Desktop integration outside Windows: the menu entry, the icon and the software-centre description,
# under the same prefix (share/...). The entry starts the program from where it was installed.
if(NOT WIN32)
    foreach(size ${VITACARD_ICON_SIZES})
        install(FILES ${CMAKE_BINARY_DIR}/icons/${size}x${size}/example.tavrel.Vitacard.png
                DESTINATION share/icons/hicolor/${size}x${size}/apps)
    endforeach()
    install(FILES ${CMAKE_SOURCE_DIR}/assets/vitacard.svg DESTINATION share/icons/hicolor/scalable/apps
            RENAME example.tavrel.Vitacard.svg)
    install(FILES ${CMAKE_SOURCE_DIR}/assets/example.tavrel.Vitacard.metainfo.xml DESTINATION share/metainfo)
    install(CODE "
        set(folder \"\${CMAKE_INSTALL_PREFIX}\")
        file(READ \"${CMAKE_SOURCE_DIR}/assets/example.tavrel.Vitacard.desktop.in\" entry)
        string(REPLACE \"@VITACARD_EXEC@\" \"\\\"\${folder}/vitacard-app\\\"\" entry \"\${entry}\")
        string(REPLACE \"@VITACARD_FOLDER@\" \"\${folder}\" entry \"\${entry}\")
        file(WRITE \"\$ENV{DESTDIR}\${folder}/share/applications/example.tavrel.Vitacard.desktop\" \"\${entry}\")
        message(STATUS \"Installing: \$ENV{DESTDIR}\${folder}/share/applications/example.tavrel.Vitacard.desktop\")
    ")
endif()

# The manual pages and the bash completion, made from the programs' own help texts after both are built,
# so that they say what the programs say.
if(NOT WIN32)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set(VITACARD_MANUALS ${CMAKE_BINARY_DIR}/manuals)
    set(_manuals ${VITACARD_MANUALS}/vitacard-cli.1 ${VITACARD_MANUALS}/vitacard-app.1
                 ${VITACARD_MANUALS}/vitacard-cli.bash)
    add_custom_command(OUTPUT ${_manuals}
        COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/make_manuals.py ${VITACARD_PROGRAM_DIR}
                ${VITACARD_MANUALS}
        DEPENDS vitacard vitacard_cli ${CMAKE_SOURCE_DIR}/tools/make_manuals.py VERBATIM)
    add_custom_target(vitacard_manuals ALL DEPENDS ${_manuals})
    install(FILES ${VITACARD_MANUALS}/vitacard-cli.1 ${VITACARD_MANUALS}/vitacard-app.1 DESTINATION share/man/man1)
    install(FILES ${VITACARD_MANUALS}/vitacard-cli.bash DESTINATION share/bash-completion/completions
            RENAME vitacard-cli)
endif()
