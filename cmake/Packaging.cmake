# Installing the program and building its Debian package (make package, or cpack in the build
# folder): the window and the command-line tool, the desktop entry, theme icons drawn by the
# window's own icon code, AppStream metadata, manual pages and the example site profile.
include(GNUInstallDirs)
find_package(Qt6 REQUIRED COMPONENTS Gui Svg)

# The release this version is; the Debian changelog wants the same day in its own form.
set(TW_RELEASE_DATE "2026-12-15")
set(TW_RELEASE_DATE_RFC2822 "Tue, 15 Dec 2026 00:00:00 +0000")
set(TW_HOMEPAGE_URL "https://ticketwatch.example/" CACHE STRING
    "Where the project is published (package homepage, AppStream metadata)")
set(TW_SCREENSHOT_URL "${TW_HOMEPAGE_URL}resources/window-with-hits.png" CACHE STRING
    "Web address of the README's screenshot, for the AppStream metadata")
set(TW_PACKAGE_MAINTAINER "Ticketwatch developers <maintainers@ticketwatch.example>" CACHE STRING
    "Maintainer of the Debian package")

set(TW_PACKAGING_SOURCE ${PROJECT_SOURCE_DIR}/packaging)
set(TW_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
set(TW_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/ticketwatch)

# Icons: the same drawing as the window's icon, rendered at build time.
set(TW_ICON_SIZES 16 22 24 32 48 64 128 256)
add_executable(render-icons ${TW_PACKAGING_SOURCE}/RenderIcons.cpp)
target_link_libraries(render-icons PRIVATE ticketwatch_ui Qt6::Gui Qt6::Svg)
set(TW_ICON_FILES ${TW_PACKAGING_OUT}/icons/ticketwatch.svg)
foreach(size ${TW_ICON_SIZES})
    list(APPEND TW_ICON_FILES ${TW_PACKAGING_OUT}/icons/ticketwatch-${size}.png)
endforeach()
add_custom_command(OUTPUT ${TW_ICON_FILES}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:render-icons> ${TW_PACKAGING_OUT}/icons
    DEPENDS render-icons
    COMMENT "Drawing the theme icons" VERBATIM)

# Manual pages and the changelog, compressed as Debian wants them (no time stamp in the gzip header).
configure_file(${TW_PACKAGING_SOURCE}/changelog.in ${TW_PACKAGING_OUT}/changelog.txt @ONLY)
configure_file(${TW_PACKAGING_SOURCE}/ticketwatch.metainfo.xml.in ${TW_PACKAGING_OUT}/ticketwatch.metainfo.xml @ONLY)
set(TW_GZIP_FILES)
foreach(pair "ticketwatch.1|${TW_PACKAGING_SOURCE}/ticketwatch.1"
             "ticketwatch-cli.1|${TW_PACKAGING_SOURCE}/ticketwatch-cli.1"
             "changelog|${TW_PACKAGING_OUT}/changelog.txt")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 name)
    list(GET pair 1 source)
    set(out ${TW_PACKAGING_OUT}/gz/${name})
    add_custom_command(OUTPUT ${out}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${out}
        COMMAND gzip -9nf ${out}
        DEPENDS ${source} VERBATIM)
    list(APPEND TW_GZIP_FILES ${out}.gz)
endforeach()
add_custom_target(package-files ALL DEPENDS ${TW_ICON_FILES} ${TW_GZIP_FILES})

install(TARGETS ticketwatch ticketwatch-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TW_PACKAGING_SOURCE}/ticketwatch.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${TW_PACKAGING_OUT}/ticketwatch.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
foreach(size ${TW_ICON_SIZES})
    install(FILES ${TW_PACKAGING_OUT}/icons/ticketwatch-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps RENAME ticketwatch.png)
endforeach()
install(FILES ${TW_PACKAGING_OUT}/icons/ticketwatch.svg DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
install(FILES ${TW_PACKAGING_OUT}/gz/ticketwatch.1.gz ${TW_PACKAGING_OUT}/gz/ticketwatch-cli.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TW_PACKAGING_SOURCE}/copyright ${TW_PACKAGING_OUT}/gz/changelog.gz ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${TW_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/function.ini DESTINATION ${TW_DOC_DIR}/examples)
# The user's guides the README links to, at the same relative place.
install(FILES ${PROJECT_SOURCE_DIR}/docs/profile-guide.md ${PROJECT_SOURCE_DIR}/docs/adapting-a-site.md
    DESTINATION ${TW_DOC_DIR}/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ticketwatch)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TW_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TW_HOMEPAGE_URL}")
# Qt's own Chinese texts (the buttons of message boxes); without them they read in English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "watch a web listing site for train-ticket offers
Ticketwatch fetches a listing site's pages for a departure city, destinations
and dates, cuts each page into listings with the patterns of a site profile
(function.ini) and shows the listings that name the journey and a wanted
date, leaving out unwanted keywords, repeats and listings without a telephone
number. It repeats the search on a timer, hides in the notification area and
announces hits with a balloon. The window's texts are Chinese.
.
The package also holds ticketwatch-cli, which runs searches without a window
and shows how a site profile reads a page.")
include(CPack)
