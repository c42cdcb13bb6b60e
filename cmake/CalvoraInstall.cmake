# Install rules and the Debian package.
#
# The programs find their files beside themselves (the folder of /proc/self/exe), so everything
# goes into one self-contained product folder; <prefix>/bin only holds links into it:
#
#   <prefix>/lib/Calvora/           clvra, clvra-format, clvra-disk-service, languages/, help/,
#                                   images/
#   <prefix>/lib/Calvora/web/       weblaunch: its menu entry starts it in this folder, from
#                                   where "../..//Calvora/clvra" is the main program
#   <prefix>/bin/                   clvra, clvra-format (symbolic links)
#   <prefix>/share/...              menu entries, icons, metainfo, polkit actions, man pages,
#                                   doc/calvora (copyright, changelog)
#
# clvra and clvra-format run as the user. The disk service is the one program that runs as
# root: pkexec starts it, as the polkit action org.calvora.Calvora.format allows for exactly its
# installed path, so it has no link in bin and lies in a folder only root can change.
#
# Build products of other folders are installed when they exist, so a partial build installs
# what it has.

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

include(GNUInstallDirs)

set(CALVORA_APP_ID "org.calvora.Calvora")
# Relative to the prefix; the product folder's name is what weblaunch looks for.
set(CALVORA_PRODUCT_DIR "lib/Calvora")
set(CALVORA_LAUNCHER_DIR "${CALVORA_PRODUCT_DIR}/web")

set(calvora_resources ${PROJECT_SOURCE_DIR}/resources)
set(calvora_generated ${PROJECT_BINARY_DIR}/install-generated)

# --- programs --------------------------------------------------------------------------------

foreach(program clvra clvra-format clvra-disk-service)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CALVORA_PRODUCT_DIR})
    endif()
endforeach()
if(TARGET weblaunch)
    install(TARGETS weblaunch RUNTIME DESTINATION ${CALVORA_LAUNCHER_DIR})
endif()
# Relative links, so the tree can be moved (and DESTDIR staging works).
foreach(program clvra clvra-format)
    if(TARGET ${program})
        install(CODE "
            set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
            set(link \"\${bin}/${program}\")
            file(RELATIVE_PATH target \"\${bin}\"
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CALVORA_PRODUCT_DIR}/${program}\")
            file(MAKE_DIRECTORY \"\${bin}\")
            file(CREATE_LINK \"\${target}\" \"\${link}\" SYMBOLIC)
            message(STATUS \"Installing: \${link}\")
            list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${link}\")")
    endif()
endforeach()

# --- files the programs read beside themselves ------------------------------------------------

install(DIRECTORY ${calvora_resources}/languages/ DESTINATION ${CALVORA_PRODUCT_DIR}/languages
    FILES_MATCHING PATTERN "*.lng")
install(DIRECTORY ${calvora_resources}/images/ DESTINATION ${CALVORA_PRODUCT_DIR}/images
    OPTIONAL)
install(FILES ${PROJECT_BINARY_DIR}/help/clvra-e.chm ${PROJECT_BINARY_DIR}/help/clvra-h.chm
    DESTINATION ${CALVORA_PRODUCT_DIR}/help OPTIONAL)

# --- desktop integration ----------------------------------------------------------------------

# The polkit actions serve the window and the command line alike: both ask before formatting,
# and both reach the disk service through pkexec.
set(calvora_templates
    "${CALVORA_APP_ID}.policy\;${CMAKE_INSTALL_DATAROOTDIR}/polkit-1/actions")
# The main window's menu entry starts it as the user; its metainfo and icon go with it. The
# window is built whenever Qt is.
if(CALVORA_WITH_QT)
    list(APPEND calvora_templates
        "${CALVORA_APP_ID}.desktop\;${CMAKE_INSTALL_DATAROOTDIR}/applications")
    install(FILES ${calvora_resources}/desktop/${CALVORA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
endif()
if(TARGET weblaunch)
    list(APPEND calvora_templates
        "${CALVORA_APP_ID}.Website.desktop\;${CMAKE_INSTALL_DATAROOTDIR}/applications")
endif()

# Menu entries and the polkit action carry absolute paths, which are only known once the prefix
# of this install is: they are written at install time, straight into their place (not through
# the build folder, where two installs to different prefixes would meet).
foreach(entry ${calvora_templates})
    list(GET entry 0 name)
    list(GET entry 1 destination)
    install(CODE "
        set(CALVORA_PRODUCT_PATH \"\${CMAKE_INSTALL_PREFIX}/${CALVORA_PRODUCT_DIR}\")
        set(CALVORA_LAUNCHER_PATH \"\${CMAKE_INSTALL_PREFIX}/${CALVORA_LAUNCHER_DIR}\")
        set(CALVORA_BIN_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
        set(target \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}/${name}\")
        message(STATUS \"Installing: \${target}\")
        configure_file(\"${calvora_resources}/desktop/${name}.in\" \"\${target}\" @ONLY)
        file(CHMOD \"\${target}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${target}\")")
endforeach()

install(FILES ${calvora_resources}/icons/${CALVORA_APP_ID}.svg
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)

# PNG icons from the SVG, at build time.
find_program(CALVORA_RSVG_CONVERT rsvg-convert)
set(icon_files)
if(CALVORA_RSVG_CONVERT)
    foreach(size 16 22 24 32 48 64 128 256)
        set(folder ${calvora_generated}/icons/${size}x${size}/apps)
        set(png ${folder}/${CALVORA_APP_ID}.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
            COMMAND ${CALVORA_RSVG_CONVERT} -w ${size} -h ${size}
                ${calvora_resources}/icons/${CALVORA_APP_ID}.svg -o ${png}
            DEPENDS ${calvora_resources}/icons/${CALVORA_APP_ID}.svg
            COMMENT "Icon ${size}x${size}")
        install(FILES ${png}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
        list(APPEND icon_files ${png})
    endforeach()
else()
    message(STATUS "rsvg-convert not found (librsvg2-bin): only the SVG icon is installed")
endif()
add_custom_target(calvora_icons ALL DEPENDS ${icon_files})

# Manual pages and the package's documents, compressed as Debian wants them: gzip -9 without a
# name or time stamp, so the same sources give the same bytes.
set(calvora_documents)
function(calvora_gzip source target)
    add_custom_command(OUTPUT ${target}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${calvora_generated}/doc
        COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${source} ${target}
        DEPENDS ${source}
        COMMENT "Compressing ${source}"
        VERBATIM)
    list(APPEND calvora_documents ${target})
    set(calvora_documents ${calvora_documents} PARENT_SCOPE)
endfunction()

set(man_pages clvra-format)
if(CALVORA_WITH_QT)
    list(APPEND man_pages clvra)
endif()
foreach(page ${man_pages})
    calvora_gzip(${calvora_resources}/man/${page}.1 ${calvora_generated}/doc/${page}.1.gz)
    install(FILES ${calvora_generated}/doc/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The version has no Debian revision, so the package is native and its changelog is
# changelog.gz (lintian: changelog.Debian.gz is the name for a packaging-only changelog).
set(calvora_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/calvora)
calvora_gzip(${calvora_resources}/debian/changelog ${calvora_generated}/doc/changelog.gz)
install(FILES ${calvora_generated}/doc/changelog.gz ${calvora_resources}/debian/copyright
    DESTINATION ${calvora_doc_dir})
add_custom_target(calvora_documents ALL DEPENDS ${calvora_documents})

file(STRINGS ${calvora_resources}/debian/changelog calvora_changelog_head LIMIT_COUNT 1)
if(NOT calvora_changelog_head MATCHES "^calvora \\(${PROJECT_VERSION}\\) ")
    message(WARNING "resources/debian/changelog has no entry for version ${PROJECT_VERSION}")
endif()

# --- Debian package ---------------------------------------------------------------------------

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "calvora")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Dorvante")
set(CPACK_PACKAGE_CONTACT "Calvora maintainers <maintainers@calvora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "formats USB sticks and other removable drives")
# The summary is the first line of the description; CPack indents the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Calvora formats a USB stick, or any removable, remote or RAM drive, quickly
and simply: pick the drive, type a label, choose NTFS, FAT, FAT32 or exFAT,
and start. A progress bar, an Abort button and a plain-text disk report go
with every run; system and fixed drives are never offered.

The package holds the main window (clvra), the command-line formatter
(clvra-format), the website launcher (weblaunch) and the small disk service
that does the formatting with administrator rights, started through pkexec.")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.calvora.example/home-e.html")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# Libraries linked into the programs (Qt, libblkid, libstdc++, ...) come from dpkg-shlibdeps;
# the tools and libraries used at run time by name are listed here (qt6-translations-l10n: Qt's
# own texts, the message boxes' buttons among them, in the program's language).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# mkfs.fat's long options (--codepage) came with dosfstools 4.2. Nothing of util-linux is run by
# name, and libblkid comes from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "dosfstools (>= 4.2), exfatprogs, ntfs-3g, libchm1, qt6-qpa-plugins, pkexec | policykit-1, xdg-utils, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# A program that replaces its own files would fight dpkg: only a CALVORA_PACKAGED build, whose
# update check leaves the installing to the package manager, is packaged.
set(calvora_package_check ${calvora_generated}/package-check.cmake)
if(CALVORA_PACKAGED)
    set(calvora_packaged_build yes)
else()
    set(calvora_packaged_build no)
endif()
file(WRITE ${calvora_package_check} "
if(NOT \"${calvora_packaged_build}\" STREQUAL \"yes\")
    message(FATAL_ERROR \"This build installs updates into its own folder: configure it with \"
        \"-DCALVORA_PACKAGED=ON before making the package.\")
endif()
")
set(CPACK_PRE_BUILD_SCRIPTS ${calvora_package_check})
include(CPack)
